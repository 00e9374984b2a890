#include "game/system/sample_codec.h"

namespace sys {
namespace {

// Most-significant-first bit reader over a bounded buffer; the bits are held left-aligned.
class BitReader {
   public:
    BitReader(const u8* in, std::size_t size) : p_(in), end_(in + size) { refill(); }

    // Bits still to be had from the buffer.
    u64 available() const { return held_ + static_cast<u64>(end_ - p_) * 8; }

    // Reads w bits (1 to 32); the caller has checked that they are available.
    u32 read(u32 w) {
        if (held_ < w) refill();
        const u32 v = static_cast<u32>(acc_ >> (64 - w));
        acc_ <<= w;
        held_ -= w;
        used_ += w;
        return v;
    }
    u64 used() const { return used_; }

   private:
    void refill() {
        while (held_ <= 56 && p_ < end_) {
            acc_ |= static_cast<u64>(*p_++) << (56 - held_);
            held_ += 8;
        }
    }

    const u8* p_;
    const u8* end_;
    u64 acc_ = 0;
    u32 held_ = 0;
    u64 used_ = 0;
};

}  // namespace

SampleDecoderState sample_decode_buffer(const u8* in, std::size_t in_size, u8* out, u32 count) {
    SampleDecoderState st;
    BitReader bits(in, in_size);
    const u32 blocks = count / 8;
    // the predictor starts at rest: level 128, all differences 0
    i32 y1 = 0, d1 = 0, d2 = 0, d3 = 0;
    u32 width = 2;  // the starting state's width index 1
    u32 index = st.width_index, sign = st.sign_bit, modulus = st.modulus;
    for (u32 b = 0; b < blocks; ++b) {
        if (bits.available() < 1) break;
        if (bits.read(1)) {
            if (bits.available() < 4) break;
            const u32 code = bits.read(4);
            if (code < 1 || code > kSampleZeroCode) break;
            index = code - 1;
            width = code == kSampleZeroCode ? 0 : code;
            sign = 1u << (code - 1);
            modulus = 1u << code;
        }
        const bool zero = index == kSampleZeroCode - 1;
        bool cut = false;
        for (int k = 0; k < 8; ++k) {
            i32 r = 0;
            if (!zero) {
                if (bits.available() < width) {
                    cut = true;
                    break;
                }
                const u32 v = bits.read(width);
                r = (v & sign) ? static_cast<i32>(v) - static_cast<i32>(modulus)
                               : static_cast<i32>(v);
            }
            // floor((2 d1 - d2 - d3) / 4): the arithmetic shift rounds toward minus infinity
            const i32 p = y1 + ((2 * d1 - d2 - d3) >> 2);
            const i32 y = p - r;
            *out++ = static_cast<u8>(y + 128);
            d3 = d2, d2 = d1, d1 = y - y1, y1 = y;
        }
        if (cut) break;
        ++st.blocks;
    }
    const u64 used = bits.used();
    st.bytes_fetched = static_cast<u32>((used + 7) / 8);
    st.bit_counter = (used % 8) ? static_cast<u32>(9 - used % 8) : 1;
    st.width_index = static_cast<u8>(index);
    st.sign_bit = static_cast<u16>(sign);
    st.modulus = static_cast<u16>(modulus);
    return st;
}

}  // namespace sys
