#include "game/system/sample_codec.h"

#include <cstring>

namespace sys {
namespace {

// Reads w bits (1 to 16) at bit position pos, most significant first: an unaligned big-endian
// load while eight bytes remain there, byte by byte near the end.
inline u32 field_at(const u8* in, u64 size_bits, u64 pos, u32 w) {
    if (pos + 64 <= size_bits) {
        u64 word;
        std::memcpy(&word, in + pos / 8, 8);
        return static_cast<u32>((__builtin_bswap64(word) << (pos % 8)) >> (64 - w));
    }
    u32 v = 0;
    for (u32 i = 0; i < w; ++i) {
        const u64 p = pos + i;
        v = v << 1 | ((in[p / 8] >> (7 - p % 8)) & 1u);
    }
    return v;
}

// The predictor in the guest's 32-bit arithmetic, which wraps and never saturates.
struct Predictor {
    u32 y1 = 0, d1 = 0, d2 = 0, d3 = 0;  // at rest: level 128, all differences 0

    // Takes residual r and returns the sample byte.
    u8 next(u32 r) {
        // floor((2 d1 - d2 - d3) / 4): the arithmetic shift rounds toward minus infinity
        const u32 p = y1 + static_cast<u32>(static_cast<i32>(2 * d1 - d2 - d3) >> 2);
        const u32 y = p - r;
        d3 = d2, d2 = d1, d1 = y - y1, y1 = y;
        return static_cast<u8>(y + 128);
    }
};

// Two's complement of a field: the modulus is twice the sign bit.
inline u32 residual(u32 v, u32 sign) {
    return v - ((v & sign) << 1);
}

}  // namespace

SampleDecoderState sample_decode_buffer(const u8* in, std::size_t in_size, u8* out, u32 count) {
    SampleDecoderState st;
    // everything lives in locals: the byte stores below could alias any memory
    const u64 size_bits = static_cast<u64>(in_size) * 8;
    u64 pos = 0;
    const u32 blocks = count / 8;
    u32 done = 0;
    Predictor pr;
    // the starting state: width index 1 (2-bit fields) with the sign bit and modulus of width 1
    u32 width = 2, index = st.width_index, sign = st.sign_bit;
    for (; done < blocks; ++done) {
        if (pos + 1 > size_bits) break;
        if (field_at(in, size_bits, pos++, 1)) {
            if (pos + 4 > size_bits) break;
            const u32 code = field_at(in, size_bits, pos, 4);
            pos += 4;
            if (code < 1 || code > kSampleZeroCode) break;
            index = code - 1;
            width = code == kSampleZeroCode ? 0 : code;
            sign = 1u << (code - 1);
        }
        u32 k = 0;
        if (index == kSampleZeroCode - 1) {
            for (; k < 8; ++k) out[k] = pr.next(0);
        } else {
            if (8 * width <= 56 && pos / 8 + 8 <= in_size) {
                // fields of up to 7 bits: the whole block from one 64-bit window, so the field
                // reads do not wait for one another
                u64 word;
                std::memcpy(&word, in + pos / 8, 8);
                const u64 window = __builtin_bswap64(word) << (pos % 8);
                for (; k < 8; ++k)
                    out[k] = pr.next(
                        residual(static_cast<u32>(window << (k * width) >> (64 - width)), sign));
                pos += 8 * width;
            }
            for (; k < 8; ++k) {
                if (pos + width > size_bits) break;
                out[k] = pr.next(residual(field_at(in, size_bits, pos, width), sign));
                pos += width;
            }
        }
        out += 8;
        if (k < 8) break;
    }
    st.blocks = done;
    st.bytes_fetched = static_cast<u32>((pos + 7) / 8);
    st.bit_counter = (pos % 8) ? static_cast<u32>(9 - pos % 8) : 1;
    st.width_index = static_cast<u8>(index);
    st.sign_bit = static_cast<u16>(sign);
    st.modulus = static_cast<u16>(sign * 2);
    return st;
}

}  // namespace sys
