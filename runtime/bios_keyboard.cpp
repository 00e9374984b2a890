// The BIOS keyboard: takes the scancodes no guest handler took into its key buffer.
#include "runtime/bios_keyboard.h"

#include "runtime/input.h"

u8 shift_flags;

namespace {
u16 kbbuf[kBiosKeyBufferSize];
u32 kb_w, kb_r;
}  // namespace

void bios_key(int code) {
    if (code & 0x80) return;  // releases put nothing in the buffer
    const u32 next = (kb_w + 1) % kBiosKeyBufferSize;
    if (next == kb_r) return;
    kbbuf[kb_w] = static_cast<u16>(code << 8);
    kb_w = next;
}

bool bios_kb_empty() {
    return kb_w == kb_r;
}

u16 bios_kb_peek() {
    return bios_kb_empty() ? 0 : kbbuf[kb_r];
}

u16 bios_kb_pop() {
    if (bios_kb_empty()) return 0;
    const u16 key = kbbuf[kb_r];
    kb_r = (kb_r + 1) % kBiosKeyBufferSize;
    return key;
}

void bios_kb_reset() {
    kb_w = kb_r = 0;
}
