/*
 * Builds short bit streams, by hand or with a bit packer, decodes them and compares the output
 * bytes and the final decoder state. Samples come in blocks of eight: a flag bit, a 4-bit code
 * when the flag is 1, then eight residual fields unless the code in force is 11. A sample is the
 * previous one plus a quarter of a slope term, minus the residual, stored with 128 added. The last
 * test repeats a decode through the guest calling convention and reads the state from guest
 * memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/system/decoders.h"
#include "game/system/sample_codec.h"
#include "runtime/guest/routine.h"
#include "support/guest_fixture.h"

namespace {
using Bytes = std::vector<u8>;

// Packs fields most significant bit first.
class BitWriter {
   public:
    // Bits of value above width are dropped, and width must not exceed 32. put(1, 1) then put(11,
    // 4) writes 1 1011, which ends up as the byte 0xD8 because unused low bits stay 0.
    void put(u32 value, u32 width) {
        for (u32 i = width; i-- > 0;) {
            if (bits_ % 8 == 0) bytes.push_back(0);
            if (value >> i & 1) bytes.back() |= static_cast<u8>(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    Bytes bytes;

   private:
    u32 bits_ = 0;
};

Bytes decode(const Bytes& in, u32 count, std::size_t out_size = 0,
             sys::SampleDecoderState* st = nullptr) {
    // The 0xEE fill marks bytes that were not written. By default the buffer holds whole blocks
    // only, so a count of 21 gives 16 bytes; out_size adds room behind them to catch writes past
    // the end.
    Bytes out(out_size ? out_size : count / 8 * 8, 0xEE);
    const auto s = sys::sample_decode_buffer(in.data(), in.size(), out.data(), count);
    if (st) *st = s;
    return out;
}

struct Case {
    const char* what;
    Bytes in;
    u32 count;
    Bytes out;
};

TEST(SampleDecode, WorkedExamples) {
    Bytes rest_zero;
    {
        BitWriter w;
        w.put(1, 1), w.put(11, 4);
        rest_zero = w.bytes;
    }
    // In the first case 0x9F 0xFC splits into 1, 0011, 111, 111, 111, 00: flag, width 3, then
    // three fields that read as 7 - 8 = -1. Subtracting -1 lifts y to 1, 2, 3; at the fifth sample
    // the slope (2 * 0 - 1 - 1) >> 2 = -1 starts to pull it back.
    const Case cases[] = {
        {"width 3 with residuals -1 -1 -1 0...",
         {0x9F, 0xFC, 0x00, 0x00},
         8,
         {129, 130, 131, 131, 130, 129, 128, 128}},
        {"a zero-residual block continues the prediction",
         {0xA4, 0x00, 0x00, 0x00, 0x06, 0xC0},
         16,
         {136, 140, 140, 137, 134, 133, 134, 135, 135, 134, 133, 132, 132, 132, 132, 132}},
        {"width 1 gives residuals 0 and -1; 21 asks two blocks",
         {0x88, 0x03, 0xFC},
         21,
         {128, 128, 128, 128, 128, 128,  128,  128,  129,  130, 131,
          132, 133, 134, 135, 136, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"a zero-residual block from rest", rest_zero, 15, Bytes(8, 128)},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.in, c.count, c.out.size()), c.out) << c.what;
}

TEST(SampleDecode, ExtremeResidualWrapsTheByteButNotThePredictor) {
    BitWriter w;
    // The field's top bit makes it negative: 512 - 1024 = -512, the lowest value ten bits can
    // hold.
    w.put(1, 1), w.put(10, 4), w.put(0x200, 10);  // -512: y = 512
    for (int k = 1; k < 8; ++k) w.put(0, 10);
    const Bytes out = decode(w.bytes, 8);
    EXPECT_EQ(out[0], 128);  // low 8 bits of 640
    // p = 512 + floor((2 * 512) / 4) = 768 -> 896 & 255
    EXPECT_EQ(out[1], static_cast<u8>(768 + 128));
}

TEST(SampleDecode, FlagZeroBlocksAndTheStartingWidth) {
    // after the zero-residual code, flag-0 blocks take one bit each
    BitWriter z;
    // 5 + 1 + 1 + 5 + 8 = 20 bits make four blocks: three without residuals, then one of width 1
    // whose fields of 1 mean -1 and raise each sample by one.
    z.put(1, 1), z.put(11, 4), z.put(0, 1), z.put(0, 1), z.put(1, 1), z.put(1, 4);
    for (int k = 0; k < 8; ++k) z.put(1, 1);
    sys::SampleDecoderState st;
    const Bytes out = decode(z.bytes, 32, 0, &st);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 24), Bytes(24, 128));
    EXPECT_EQ(Bytes(out.begin() + 24, out.end()), (Bytes{129, 130, 131, 132, 133, 134, 135, 136}));
    EXPECT_EQ(st.blocks, 4u);
    EXPECT_EQ(st.bytes_fetched, 3u) << "20 bits: no byte after the last one needed";
    // The counter stands one above the number of unread bits in the current byte: 24 - 20 = 4
    // gives 5.
    EXPECT_EQ(st.bit_counter, 5u) << "four bits of the third byte left";
    EXPECT_EQ(st.width_index, 0);

    // a first block without a width code reads 2-bit fields 0, 1, 2, 3 as 0, -1, +2, +1
    BitWriter s;
    // These readings fit a sign test on bit 0 with 2 subtracted: 1 - 2 = -1, 2 stays 2, 3 - 2 = 1.
    s.put(0, 1);
    for (u32 v : {0u, 1u, 2u, 3u, 0u, 0u, 0u, 0u}) s.put(v, 2);
    const Bytes first = decode(s.bytes, 8);
    // y: 0, 1, -1 + ... computed from the predictor
    i32 y1 = 0, d1 = 0, d2 = 0, d3 = 0;
    Bytes want;
    for (i32 r : {0, -1, 2, 1, 0, 0, 0, 0}) {
        // The shift rounds down where a division would round toward zero: -2 >> 2 is -1, but -2 /
        // 4 is 0.
        const i32 y = y1 + ((2 * d1 - d2 - d3) >> 2) - r;
        want.push_back(static_cast<u8>(y + 128));
        // The oldest difference is replaced first, and y1 last, because d1 still needs the
        // previous sample.
        d3 = d2, d2 = d1, d1 = y - y1, y1 = y;
    }
    EXPECT_EQ(first, want);
}

TEST(SampleDecode, DamagedStreamsStopInsideTheirBounds) {
    // an invalid width code stops before its block
    for (u32 code : {0u, 12u, 15u}) {
        BitWriter w;
        w.put(1, 1), w.put(1, 4);
        for (int k = 0; k < 8; ++k) w.put(0, 1);
        // The 16 padding bits keep the end of the input from being the reason for the stop.
        w.put(1, 1), w.put(code, 4), w.put(0, 16);
        sys::SampleDecoderState st;
        const Bytes out = decode(w.bytes, 16, 0, &st);
        EXPECT_EQ(st.blocks, 1u) << code;
        EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(8, 0xEE)) << code;
    }
    // a stream shorter than its blocks: reads stop at its end
    const Bytes cut = {0x9F, 0xFC};
    sys::SampleDecoderState st;
    const Bytes out = decode(cut, 64, 0, &st);
    EXPECT_EQ(st.blocks, 0u);
    EXPECT_LE(st.bytes_fetched, 2u);
    // Five header bits and three 3-bit fields use 14 of the 16 bits, too few for a fourth. Samples
    // are stored as they are decoded, so three bytes are there although no block was counted.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{129, 130, 131}));
    EXPECT_EQ(out[3], 0xEE);
    // empty input: nothing
    EXPECT_EQ(decode({}, 8), Bytes(8, 0xEE));
}

TEST(SampleDecode, GuestEntryLeavesTheDecoderStateInGuestMemory) {
    guest_test::run_guest([] {
        const u32 src = 0x01000000, dst = 0x01001000;
        const u8 stream[] = {0x9F, 0xFC, 0x00, 0x00, 0x55};
        std::memcpy(dos32_mem(src), stream, sizeof stream);
        std::memset(dos32_mem(dst), 0xEE, 16);
        const u32 esp = g_esp;
        // Arguments go on the stack last to first. A count of 15 allows one block, so the byte at
        // dst + 8 must keep its fill.
        guest_push32(15), guest_push32(dst), guest_push32(src);
        recomp_call(recomp_resolve(sys::kSampleDecodeVa));
        // The routine leaves its three arguments on the stack, 12 bytes, and the caller drops
        // them.
        EXPECT_EQ(g_esp, esp - 12);
        g_esp = esp;
        const u8 want[] = {129, 130, 131, 131, 130, 129, 128, 128, 0xEE};
        EXPECT_EQ(std::memcmp(dos32_mem(dst), want, sizeof want), 0);
        EXPECT_EQ(rd32(sys::kSampleSource), src + 4) << "29 bits: four bytes fetched";
        EXPECT_EQ(rd32(sys::kSampleBitCounter), 4u) << "three bits of the fourth byte left";
        // For width 3 the state holds the width less one, the sign bit 1 << 2 and the modulus 1 <<
        // 3.
        EXPECT_EQ(rd8(sys::kSampleWidth), 2);
        EXPECT_EQ(rd16(sys::kSampleSignBit), 4);
        EXPECT_EQ(rd16(sys::kSampleModulus), 8);
    });
}

}  // namespace
