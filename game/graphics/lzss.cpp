#include "game/graphics/lzss.h"

#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

constexpr u32 kGroupBytes = 17;  // a flag byte and eight match words

// One token of the flag byte's lowest unread bit; returns the flag with that bit taken.
inline void token(u32 flag_bit, u32& in, u32& out) {
    if (flag_bit == 0) {
        wr8(out++, rd8(in++));
        return;
    }
    const u16 w = rd16(in);
    in += 2;
    const u32 length = (w & 0x0F) + 3;
    const u32 from = out - (w >> 4);
    for (u32 i = 0; i < length; ++i) wr8(out + i, rd8(from + i));
    out += length;
}

// The last bytes of the stream, one token at a time, with the end tested after each token.
u32 lzss_tail(u32 in, u32 out, u32 end) {
    for (;;) {
        u32 flags = rd8(in++) | 0x100;  // the marker bit tells when the byte is used up
        while (flags != 1) {
            token(flags & 1, in, out);
            flags >>= 1;
            if (in >= end) return out;
        }
    }
}

}  // namespace

u32 lzss_decompress(u32 dest, u32 source, u32 source_length) {
    mb::guest::FuncScope scope(routine_va(0));
    u32 in = source;
    u32 out = dest;
    const u32 end = source + source_length;
    if (source_length > kGroupBytes) {
        while (in < end - kGroupBytes) {
            const u32 flags = rd8(in++);
            for (u32 bit = 0; bit < 8; ++bit) token((flags >> bit) & 1, in, out);
        }
    }
    if (source_length == 0) return out;
    return lzss_tail(in, out, end);
}

MB_GUEST_ROUTINE(routine_va(0), lzss_decompress, mb::guest::Watcom);

}  // namespace gfx
