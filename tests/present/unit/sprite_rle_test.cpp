/*
 * Checks the sprite run-length decoder in two ways: short streams with results worked out by hand,
 * then random streams compared with a slow reference. In both, the return value is the number of
 * source bytes consumed, or -1 when the stream ends before the wanted pixels are filled. Skipped
 * pixels decode to 0 and drawn ones to 0x100 plus the colour, so a drawn colour 0 stays distinct
 * from a gap.
 */
#include "present/sprite_rle.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The byte-by-byte rule, written as plainly as possible, to compare the decoder with.
int64_t reference(const std::vector<uint8_t>& s, int w, int h, uint64_t limit,
                  std::vector<uint16_t>& out) {
    uint64_t total = uint64_t(w) * h, end = std::min<uint64_t>(limit, total);
    // The whole canvas is zeroed even when limit ends decoding earlier, so skipped and undecoded
    // pixels both read 0.
    out.assign(total, 0);
    uint64_t p = 0, t = 0;
    while (t < end) {
        if (p >= s.size()) return -1;
        uint8_t b = s[p++];
        // Testing t < end for each pixel stops inside a run: the rest of a literal run is then
        // neither read nor counted in the result.
        for (unsigned k = 0; k < (b & 0x7Fu) && t < end; ++k) {
            if (b & 0x80) {
                ++t;
            } else {
                if (p >= s.size()) return -1;
                out[t++] = uint16_t(0x100 | s[p++]);
            }
        }
    }
    return int64_t(p);
}

TEST(SpriteRle, Examples) {
    uint16_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const uint8_t s1[] = {0x82, 0x02, 0x05, 0x07};
    EXPECT_EQ(mb_sprite_decode(s1, sizeof s1, 4, 1, out), 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0x105);
    EXPECT_EQ(out[3], 0x107);
    EXPECT_EQ(out[4], 9);  // never written beyond the canvas

    const uint8_t s2[] = {0x05, 1, 2, 3, 4, 5};
    // Stops after two of the five literals: the run byte plus 2 makes 3 bytes.
    EXPECT_EQ(mb_sprite_decode_prefix(s2, sizeof s2, 5, 1, 2, out), 3);
    EXPECT_EQ(out[1], 0x102);
    EXPECT_EQ(out[2], 0);

    const uint8_t s3[] = {0x00, 0x80, 0x01, 0x00};  // empty runs, literal colour 0
    EXPECT_EQ(mb_sprite_decode(s3, sizeof s3, 1, 1, out), 4);
    EXPECT_EQ(out[0], 0x100);

    const uint8_t s4[] = {0x83, 0x01, 0x07};  // crosses the row end of a 2 x 2 canvas
    EXPECT_EQ(mb_sprite_decode(s4, sizeof s4, 2, 2, out), 3);
    EXPECT_EQ(out[3], 0x107);
    EXPECT_EQ(mb_sprite_decode(s4, 2, 2, 2, out), -1);  // one byte short

    EXPECT_EQ(mb_sprite_decode_prefix(s4, sizeof s4, 2, 2, 0, out), 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(mb_sprite_decode_prefix(s4, sizeof s4, 2, 2, 1000, out), 3);

    out[0] = 42;
    // A zero or negative side is refused before the output is touched, hence the 42 that survives.
    EXPECT_EQ(mb_sprite_decode(s1, sizeof s1, 0, 1, out), -1);
    EXPECT_EQ(mb_sprite_decode(s1, sizeof s1, 4, -1, out), -1);
    EXPECT_EQ(out[0], 42);
}

TEST(SpriteRle, EqualsTheByteByByteRuleOnRandomStreams) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        int w = 1 + int(rng() % 40), h = 1 + int(rng() % 20);
        std::vector<uint8_t> s;
        size_t len = rng() % 600;
        while (s.size() < len) {
            uint8_t b = uint8_t(rng());
            s.push_back(b);
            if (!(b & 0x80)) {
                for (int k = 0; k < (b & 0x7F); ++k) s.push_back(uint8_t(rng()));
            }
        }
        if (rng() % 4 == 0 && !s.empty()) s.resize(rng() % s.size());  // cut short
        uint64_t limit = rng() % 3 == 0 ? rng() % (uint64_t(w) * h + 5) : ~0ull;
        // The rule cannot produce 0xFFFF, so a pixel the decoder leaves unwritten shows up in the
        // comparison.
        std::vector<uint16_t> want, got(size_t(w) * h, 0xFFFF);
        int64_t r = reference(s, w, h, limit, want);
        int64_t g = mb_sprite_decode_prefix(s.data(), s.size(), w, h, limit, got.data());
        ASSERT_EQ(g, r) << "round " << round;
        if (r >= 0) {
            ASSERT_EQ(got, want) << "round " << round;
        }
    }
}

}  // namespace
