// The run-length packer, sprites built from drawn pixels, and icons.
#include "game/graphics/sprite_build.h"

#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "game/graphics/sprite_draw.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;

std::vector<u8> pack(const std::vector<u8>& pixels) {
    std::vector<u8> out;
    EXPECT_EQ(run_drawing([&] {
                  // The extra byte keeps the request above zero when the input is empty.
                  const u32 src = alloc(static_cast<u32>(pixels.size()) + 1);
                  // The packed form can be longer than the input, at worst three bytes for every
                  // two. For 101 pixels this reserves 153 bytes, and the alternating test below
                  // needs 152 of them.
                  const u32 dst = alloc(static_cast<u32>(pixels.size()) * 3 / 2 + 2);
                  put(src, pixels);
                  const u32 n = gfx::rle_pack(dst, src, static_cast<u32>(pixels.size()));
                  out = get(dst, n);
              }),
              0);
    return out;
}

// A control byte of 0x01 to 0x7F is followed by that many literal bytes. With the top bit set, its
// low seven bits count zero pixels and nothing follows.
TEST(RlePack, RunsOfBothKindsAndTheirSplits) {
    std::vector<u8> lit(200, 9);
    // A run holds at most 127 pixels, so 200 equal non-zero pixels split into 127 and 73 (0x49).
    // They are stored one by one, since only zeros are shortened.
    std::vector<u8> want = {0x7F};
    want.insert(want.end(), 127, 9);
    want.push_back(0x49);
    want.insert(want.end(), 73, 9);
    EXPECT_EQ(pack(lit), want);
    // 300 zeros are 127 + 127 + 46, and 0x80 + 46 is 0xAE.
    EXPECT_EQ(pack(std::vector<u8>(300, 0)), (std::vector<u8>{0xFF, 0xFF, 0xAE}));
    EXPECT_EQ(pack({5, 0, 0}), (std::vector<u8>{0x01, 0x05, 0x82}));
    EXPECT_EQ(pack(std::vector<u8>(127, 0)), (std::vector<u8>{0xFF}));
    EXPECT_EQ(pack(std::vector<u8>(128, 0)), (std::vector<u8>{0xFF, 0x81}));
    std::vector<u8> alternating;
    // This is the worst input: 51 single literals at two bytes each and 50 single zeros at one
    // byte each make 152.
    for (int i = 0; i < 101; ++i) alternating.push_back(i % 2 ? 0 : 3);
    EXPECT_EQ(pack(alternating).size(), 152u);  // ceil(3n / 2)
    EXPECT_TRUE(pack({}).empty());
}

TEST(MakeSpriter, HeaderHotSpotAndAPictureThatDrawsBack) {
    // The code selects the hot spot of a 10 by 7 picture. The right and bottom edges are 9 and 6,
    // and the middles are 5 and 4, half of 7 being rounded up. Code 0 expects both words to hold
    // 0xCCCC.
    struct Anchor {
        i16 code;
        int x, y;
    } anchors[] = {{1, 0, 0}, {2, 9, 0}, {3, 0, 6}, {4, 9, 6}, {5, 5, 4},
                   {6, 5, 0}, {7, 5, 6}, {8, 0, 4}, {9, 9, 4}, {0, 0xCCCC, 0xCCCC}};
    for (const Anchor& a : anchors) {
        ASSERT_EQ(run_drawing([&] {
                      const Picture p = pattern_picture(10, 7, 11, 30);
                      // The source rows are 40 bytes apart although the picture is 10 wide, so the
                      // packer must step over 30 bytes after each row.
                      const u32 src = alloc(40 * 7);
                      for (int y = 0; y < 7; ++y)
                          for (int x = 0; x < 10; ++x)
                              wr8(src + static_cast<u32>(y * 40 + x), p.at(x, y));
                      const gfx::StorageHandle h =
                          gfx::make_spriter(0, src, 40, 10, 7, 0, a.code, 'M');
                      EXPECT_EQ(h.kind, 'M');
                      const u32 s = h.address;
                      EXPECT_EQ(rd16(s), 1);
                      EXPECT_EQ(rd16(s + 2), 10);
                      EXPECT_EQ(rd16(s + 4), 7);
                      EXPECT_EQ(rd16(s + 6), a.x) << a.code;
                      EXPECT_EQ(rd16(s + 8), a.y) << a.code;
                      EXPECT_EQ(rd16(s + 10), 40);
                      // The expected stream comes from the fixture's own encoder. It has to start
                      // right after the 20 header bytes, with its length stored under a set top
                      // bit.
                      const std::vector<u8> stream = rle_encode(p);
                      EXPECT_EQ(rd32(s + 12), 0x80000000u | stream.size());
                      EXPECT_EQ(rd32(s + 16), 0xCCCCCCCCu);
                      EXPECT_EQ(get(s + 20, static_cast<u32>(stream.size())), stream);
                      EXPECT_EQ(gfx::spriter_size(), 20 + stream.size());
                      // drawn back whole onto a cleared patch it gives the picture again
                      std::memset(dos32_mem(kScreen), 0, 64000);
                      // The screen has rows of 320 bytes where the source had 40, so this also
                      // checks that the stream no longer depends on the source pitch.
                      gfx::sprite_draw_whole(s, kScreen);
                      for (int y = 0; y < 7; ++y)
                          for (int x = 0; x < 10; ++x)
                              ASSERT_EQ(rd8(kScreen + static_cast<u32>(y * 320 + x)), p.at(x, y));
                  }),
                  0);
    }
}

TEST(MakeSpriter, AnEmptyRectangleGivesAnEmptyStream) {
    ASSERT_EQ(run_drawing([] {
                  // A width of 0 with a height of 5 still yields a full header: 20 bytes in all,
                  // and a length of zero with the top bit kept.
                  const gfx::StorageHandle h = gfx::make_spriter(0, kScreen, 320, 0, 5, 0, 1, 'M');
                  EXPECT_EQ(gfx::spriter_size(), 20u);
                  EXPECT_EQ(rd32(h.address + 12), 0x80000000u);
              }),
              0);
}

TEST(IconConstruct, FitsTheBoxKeepingProportionsAndNeverEnlarges) {
    struct Case {
        // Source size, box size, expected size. The tighter side sets the scale for both: 40 by 20
        // into 16 by 30 is scaled by 16 / 40, so the height becomes 8 and the rest of the box
        // stays unused.
        int sw, sh, bw, bh, w, h;
    } cases[] = {{40, 20, 16, 16, 16, 8},
                 {40, 20, 64, 64, 40, 20},
                 {40, 20, 16, 30, 16, 8},
                 {20, 40, 16, 16, 8, 16}};
    for (const Case& c : cases) {
        // No case expects -1, so sizes that were never read back cannot pass.
        int w = -1, h = -1;
        ASSERT_EQ(run_drawing([&] {
                      const u32 sprite = make_sprite(pattern_picture(c.sw, c.sh, 3, 0));
                      const gfx::StorageHandle icon = gfx::icon_construct(
                          sprite, 'M', static_cast<i16>(c.bw), static_cast<i16>(c.bh), 5, 0, 0);
                      w = rd16(icon.address + 2);
                      h = rd16(icon.address + 4);
                  }),
                  0);
        EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh << " into " << c.bw << "x" << c.bh;
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
