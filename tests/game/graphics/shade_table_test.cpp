// The nearest-colour search and the shade rows built from the game palette.
#include "game/graphics/shade_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drawing_fixture.h"
#include "game/crt/heap.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;
using gfx::kGamePalette;

// Palette entry n takes three bytes in a row, red, green and blue, starting at 3 * n: colour 70
// fills bytes 210 to 212. The tests keep each component within 0 to 63.
void colour_set(int n, int r, int g, int b) {
    wr8(kGamePalette + 3 * n, static_cast<u8>(r));
    wr8(kGamePalette + 3 * n + 1, static_cast<u8>(g));
    wr8(kGamePalette + 3 * n + 2, static_cast<u8>(b));
}

// A palette where every colour lies far from the test targets.
void palette_far() {
    for (int n = 0; n < 256; ++n) colour_set(n, 63, 0, 63);
}

// One search from a given hint colour over colours a..b.
int search(int a, int b, int hint, int r, int g, int bl) {
    // The palette search is prepared twice. The hint is stored under the first preparation and has
    // to outlive the free, or the search that expects hint colour 100 to win would not see it.
    gfx::search_palette_prepare(a, b, 5, 5);
    gfx::search_hint_store(hint);
    gfx::search_palette_free();
    gfx::search_palette_prepare(a, b, 5, 5);  // the cursor back on colour 5, the hint kept
    const int got = gfx::palette_nearest_colour(r, g, bl);
    gfx::search_palette_free();
    return got;
}

// Three rules are pinned down here: a close enough hint or scanned colour ends the search at once,
// ties among farther colours go to the higher number, and colours 126 and 127 are passed over.
TEST(NearestColour, FirstWithinThreeWinsThenTheHighestAtTheLeastDistance) {
    ASSERT_EQ(run_drawing([] {
                  gfx::colour_distance_squares_init();
                  palette_far();
                  // Colours 70 and 100 differ by one step of blue, so each is within 3 of both
                  // targets below. For (10, 10, 11) colour 100 is exact, yet the scan meets 70
                  // first and stops there.
                  colour_set(70, 10, 10, 10);
                  colour_set(100, 10, 10, 11);
                  // Measured from (10, 10, 11), the squared distance of this colour is 900 + 900 +
                  // 841 = 2641, so as a hint it cannot end the search early.
                  colour_set(5, 40, 40, 40);
                  // hint colour 5 is far off: the scan finds 70 at distance 1 first
                  EXPECT_EQ(search(1, 254, 5, 10, 10, 11), 70);
                  // a hint within distance 3 wins outright, even over an exact colour
                  EXPECT_EQ(search(1, 254, 100, 10, 10, 10), 100);
                  palette_far();
                  // Both colours are 10 + 10 + 10 steps from (30, 30, 30), a squared distance of
                  // 300. That is too far for an early win, so the whole range is compared and the
                  // tie goes to 90.
                  colour_set(80, 20, 20, 20);
                  colour_set(90, 20, 20, 20);
                  EXPECT_EQ(search(1, 254, 5, 30, 30, 30), 90);
                  palette_far();
                  // Both are exact matches for the target (7, 7, 7), while colour 30 is at squared
                  // distance 12. The result 30 shows that 126 and 127 are not candidates, and the
                  // last search, whose range also holds them, returns 254 for the same reason.
                  colour_set(126, 7, 7, 7);
                  colour_set(127, 7, 7, 7);
                  colour_set(30, 9, 9, 9);
                  EXPECT_EQ(search(1, 254, 5, 7, 7, 7), 30);
                  // every colour of 100..254 at one distance: the highest number
                  EXPECT_EQ(search(100, 254, 100, 7, 7, 7), 254);
              }),
              0);
}

TEST(ShadeRows, DarkeningRowsFollowTheirScale) {
    ASSERT_EQ(run_drawing([] {
                  gfx::colour_distance_squares_init();
                  // a heap block that held something else before
                  gfx::shade_table_free();
                  // The block is filled with 0x5A and released so that the new table may be given
                  // used memory. An entry that the initialisation failed to set would then read 90
                  // instead of its own number.
                  const u32 old = alloc(22783);
                  std::memset(dos32_mem(old), 0x5A, 22783);
                  crt::free(old);
                  gfx::shade_table_init();
                  for (int n = 0; n < 256; ++n) colour_set(n, n % 64, (n * 5) % 64, (n * 11) % 64);
                  colour_set(2, 63, 40, 0);
                  colour_set(200, 29, 19, 0);  // the exact target of colour 2 in row 21
                  wr16(gfx::kCurrentMaze, 4);  // profile 2
                  gfx::shade_rows_rebuild(2);
                  // Row r starts at t + r * 256, and its entry c is the colour drawn in place of
                  // c. Entry 2 of row 21 is therefore byte 5378 of the table.
                  const u32 t = shade_table();
                  EXPECT_EQ(rd8(t + 21 * 256 + 2), 200);
                  // Rows 0 and 48 each begin a group of rows and must map every colour to itself.
                  for (int c = 0; c < 256; ++c) {
                      EXPECT_EQ(rd8(t + c), c);
                      EXPECT_EQ(rd8(t + 48 * 256 + c), c);
                  }
                  // Rows 1 to 39 and 49 to 87 may change their source colours, but entries 0 and
                  // 255 have to stay as they are in both groups.
                  for (int r = 1; r < 40; ++r) {
                      EXPECT_EQ(rd8(t + r * 256), 0);
                      EXPECT_EQ(rd8(t + r * 256 + 255), 255);
                      EXPECT_EQ(rd8(t + (48 + r) * 256), 0);
                      EXPECT_EQ(rd8(t + (48 + r) * 256 + 255), 255);
                  }
                  // colours outside the source range keep the clean start of the table
                  EXPECT_EQ(rd8(t + 60 * 256 + 10), 10);
                  EXPECT_EQ(rd8(t + 5 * 256 + 126), 126);
                  // No source colour from 1 to 63 may darken to 126 or 127, which agrees with the
                  // search passing over those two numbers.
                  for (int c = 1; c < 64; ++c)
                      for (int r = 1; r < 40; ++r) {
                          const u8 y = rd8(t + r * 256 + c);
                          EXPECT_NE(y, 126);
                          EXPECT_NE(y, 127);
                      }
                  gfx::shade_table_free();
              }),
              0);
}

TEST(ShadeRows, ProfileRowsOfAMazeWithFarDarkness) {
    ASSERT_EQ(run_drawing([] {
                  gfx::colour_distance_squares_init();
                  gfx::shade_table_init();
                  // Each component falls within 2 to 61, so after the loop no colour is black.
                  // Colour 64 is then made the only black one, and the nearest other colour is at
                  // least 4 + 4 + 4 = 12 away from it in squared distance.
                  for (int n = 0; n < 256; ++n)
                      colour_set(n, 2 + (n * 7) % 60, 2 + (n * 3) % 60, 2 + (n * 13) % 60);
                  colour_set(64, 0, 0, 0);
                  wr16(gfx::kCurrentMaze, 3);  // profile 3
                  gfx::shade_rows_rebuild(3);
                  const u32 t = shade_table();
                  for (int c = 64; c <= 125; ++c) {
                      for (int r = 80; r <= 87; ++r)
                          EXPECT_EQ(rd8(t + r * 256 + c), 64) << r << " " << c;
                      // scale 1: the nearest colour to itself, which is the colour (or an equal
                      // one)
                      const u8 self = rd8(t + 56 * 256 + c);
                      // The components are compared, not the numbers, because colours 60 apart are
                      // equal in this palette: 65 and 125 are both (37, 17, 7), and either is a
                      // correct answer.
                      for (int k = 0; k < 3; ++k)
                          EXPECT_EQ(rd8(kGamePalette + 3 * self + k),
                                    rd8(kGamePalette + 3 * c + k));
                  }
                  gfx::shade_table_free();
              }),
              0);
}

// All the calls work on row 0 in sequence, so each expectation also depends on what the earlier
// calls left there.
TEST(ShadeRows, RampLevelsIdentityAndPresets) {
    ASSERT_EQ(run_drawing([] {
                  const u32 t = shade_table();
                  auto row0 = [t](int c) { return static_cast<int>(rd8(t + static_cast<u32>(c))); };
                  // The value 33 is a marker that the level 16 ramp has to replace with 64, which
                  // shows that this level writes entry 0 too.
                  wr8(t, 33);
                  gfx::shade_row_ramp(16, 0);
                  EXPECT_EQ(row0(0), 64);
                  EXPECT_EQ(row0(100), 64);
                  gfx::shade_row_ramp(0, 0);
                  EXPECT_EQ(row0(0), 64);  // level 0 leaves entry 0
                  EXPECT_EQ(row0(100), 100);
                  // The identity call also restores entry 0, which the level 0 ramp left at 64.
                  gfx::shade_row_identity(0, 3);
                  EXPECT_EQ(row0(0), 0);
                  // Level 8 takes each colour to the start of its group of eight: 77 is 72 + 5 and
                  // becomes 72, 125 is 120 + 5 and becomes 120.
                  gfx::shade_row_ramp(8, 0);
                  EXPECT_EQ(row0(77), 72);
                  EXPECT_EQ(row0(125), 120);
                  EXPECT_EQ(row0(0), 64);
                  gfx::shade_row_ramp(15, 0);
                  EXPECT_EQ(row0(77), 77);
                  EXPECT_EQ(row0(0), 71);
                  // Colour 77 is 5 into its group of eight and keeps that place in the group
                  // starting at 56 + 3 * 8 = 80, which gives 85.
                  gfx::shade_row_ramp(3, 0);
                  EXPECT_EQ(row0(77), 56 + 24 + 5);
                  EXPECT_EQ(row0(0), 0);
                  // Level 17 is past the last level, 16, and must leave the row as level 3 set it.
                  gfx::shade_row_ramp(17, 0);
                  EXPECT_EQ(row0(77), 56 + 24 + 5);
                  // The row is reset first so that entries 0 and 14, just outside those the preset
                  // changes, can be seen to keep their own numbers.
                  gfx::shade_row_identity(0, 1);
                  gfx::shade_row_preset(2);
                  EXPECT_EQ(row0(1), 79);
                  EXPECT_EQ(row0(13), 64);
                  EXPECT_EQ(row0(14), 14);
                  EXPECT_EQ(row0(0), 0);
              }),
              0);
}

}  // namespace
