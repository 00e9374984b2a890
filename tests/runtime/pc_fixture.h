// Helpers for the PC-hardware tests: software interrupts on a register record, a test palette
// with its expected XRGB values, and a picture buffer for the screen read-out.
#pragma once
#include <vector>

#include "runtime/guest_call.h"
#include "runtime/ports.h"
#include "runtime/vga.h"

namespace pc_test {

// Serves software interrupt n on a record built from the given registers.
inline dos32_regs call_int(u32 n, u32 eax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0, u32 edi = 0,
                           u16 es = 0x0178) {
    dos32_regs r{eax, ebx, ecx, edx, 0, edi, 0, 0x202, 0x0178, es, 0};
    run_int(n, r);
    return r;
}

// A palette where every entry differs in all three components: entry i = (i & 63,
// (i >> 2) & 63, 63 - (i & 63)), written through the DAC ports.
inline void load_test_palette() {
    recomp_out8(0x3C8, 0);
    for (u32 i = 0; i < 256; ++i) {
        recomp_out8(0x3C9, i & 63);
        recomp_out8(0x3C9, (i >> 2) & 63);
        recomp_out8(0x3C9, 63 - (i & 63));
    }
}
inline u32 widen(u32 c) {
    return c * 4 + c / 16;
}
inline u32 test_xrgb(u32 index) {
    index &= 0xFF;
    return widen(index & 63) << 16 | widen((index >> 2) & 63) << 8 | widen(63 - (index & 63));
}

// The test pattern: a colour index for every pixel.
inline u8 pattern(int x, int y) {
    return static_cast<u8>(x * 7 + y * 13 + (x >> 5) * (y >> 3));
}

struct Picture {
    std::vector<u32> px;
    int w = -1, h = -1;
    int ok = 0;
    u32 at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Picture frame(int max_w = 2048, int max_h = 2048);

}  // namespace pc_test
