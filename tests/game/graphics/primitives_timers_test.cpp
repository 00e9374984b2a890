// Rectangles, lines, mirror copies and interval timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "drawing_fixture.h"
#include "game/graphics/interval_timers.h"
#include "game/graphics/primitives.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;
using Points = std::vector<std::pair<int, int>>;

// The pixels a line plots, in the order the walk reaches them (each pixel gets its order number).
Points line_pixels(int x0, int y0, int x1, int y1) {
    // The points are gathered by scanning the screen after the draw, so they come out by row, then
    // by column.
    Points out;
    // An ASSERT cannot be used directly here, because it returns without a value and this function
    // returns the points.
    EXPECT_EQ(run_drawing([&] {
                  const u32 origin = kScreen + 100 * 320 + 100;  // room in every direction
                  std::memset(dos32_mem(kScreen), 0, 64000);
                  gfx::line_draw(origin, static_cast<i16>(x0), static_cast<i16>(y0),
                                 static_cast<i16>(x1), static_cast<i16>(y1), 7);
                  // The ranges cover the whole 320 by 200 screen around the origin. A negative
                  // offset wraps as u32 and the sum wraps back: (0, -1) lands 320 bytes before the
                  // origin.
                  for (int y = -100; y < 100; ++y)
                      for (int x = -100; x < 220; ++x)
                          if (rd8(origin + static_cast<u32>(y * 320 + x)) == 7)
                              out.push_back({x, y});
              }),
              0);
    return out;
}

TEST(Lines, BresenhamWithTheDiagonalStepAtErrorZero) {
    // From (0, 0) to (2, 1) the first error is 2 * 1 - 2 = 0, which takes the diagonal step to (1,
    // 1). Drawn from the other end the diagonal also comes first and gives (1, 0), so the pixels
    // depend on the direction.
    struct Case {
        int x0, y0, x1, y1;
        Points pixels;  // sorted by row, then column
    } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {1, 4, 1, 0, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {0, 0, -2, -5, {{-2, -5}, {-2, -4}, {-1, -3}, {-1, -2}, {0, -1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Points got = line_pixels(c.x0, c.y0, c.x1, c.y1);
        // Orders by y before x. Sorting both lists the same way makes the comparison independent
        // of the order in which a case names its pixels.
        std::sort(got.begin(), got.end(), [](auto a, auto b) {
            return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
        });
        Points want = c.pixels;
        std::sort(want.begin(), want.end(), [](auto a, auto b) {
            return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
        });
        EXPECT_EQ(got, want) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(Rectangles, FillRemapAndHorizontalLines) {
    std::vector<u8> patch;
    ASSERT_EQ(run_drawing([&] {
                  shade_row_set(9, [](u8 v) { return static_cast<u8>(255 - v); });
                  const u32 buf = alloc(64);
                  for (u32 i = 0; i < 64; ++i) wr8(buf + i, static_cast<u8>(i * 4));  // up to 252
                  gfx::rect_fill(buf, 8, 3, 2, 0x1FF);  // low byte of the colour
                  // A width or a height of 0 must draw nothing; the final loop expects the
                  // original bytes here in row 5.
                  gfx::rect_fill(buf + 40, 8, 0, 5, 1);
                  gfx::rect_fill(buf + 40, 8, 5, 0, 1);
                  // Starts at row 2, column 4 and reaches the lower right corner of the 8 by 8
                  // patch, clear of the filled block.
                  gfx::rect_remap(buf + 2 * 8 + 4, 8, 4, 6, 9);
                  patch = get(buf, 64);
                  std::memset(dos32_mem(kScreen), 0, 640);
                  // Column 5 of row 1 is byte 320 + 5 = 325; a length of 1 must leave both
                  // neighbours at 0.
                  gfx::hline_draw(kScreen, 5, 1, 1, 3);
                  EXPECT_EQ(rd8(kScreen + 325), 3);
                  EXPECT_EQ(rd8(kScreen + 324) + rd8(kScreen + 326), 0);
                  gfx::vline_draw(kScreen, 0, 0, 2, 4);
                  EXPECT_EQ(rd8(kScreen), 4);
                  EXPECT_EQ(rd8(kScreen + 320), 4);
                  shade_row_set(9, [](u8 v) { return v; });
              }),
              0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const u8 orig = static_cast<u8>((y * 8 + x) * 4);
            u8 want = orig;
            if (y < 2 && x < 3) want = 0xFF;
            // At (4, 2) the byte is 20 * 4 = 80 and becomes 175; at (7, 7) 252 becomes 3.
            if (y >= 2 && x >= 4) want = static_cast<u8>(255 - orig);  // colours above 127 too
            EXPECT_EQ(patch[static_cast<std::size_t>(y * 8 + x)], want) << x << "," << y;
        }
}

TEST(Mirrors, ScreenAndHalfRow) {
    ASSERT_EQ(run_drawing([&] {
                  const u32 a = alloc(64000), b = alloc(64000), c = alloc(64000);
                  for (u32 i = 0; i < 64000; ++i) wr8(a + i, static_cast<u8>(i * 7 + i / 320));
                  gfx::screen_mirror(b, a);
                  // Six sampled rows are checked pixel by pixel. Mirroring b into c then covers
                  // the whole screen, since two mirrorings must give back the original.
                  for (u32 y = 0; y < 200; y += 37)
                      for (u32 x = 0; x < 320; ++x)
                          ASSERT_EQ(rd8(b + y * 320 + 319 - x), rd8(a + y * 320 + x));
                  gfx::screen_mirror(c, b);
                  EXPECT_EQ(get(c, 64000), get(a, 64000));
                  // Changes a in place, so it has to come after the comparison with c. The loop
                  // asks only that the first row reads the same from both ends.
                  gfx::row_mirror_half(a);
                  for (u32 x = 0; x < 160; ++x) EXPECT_EQ(rd8(a + 319 - x), rd8(a + x));
                  EXPECT_EQ(rd8(a + 159), rd8(a + 160));
              }),
              0);
}

TEST(IntervalTimers, ConversionOneShotAndRepeating) {
    ASSERT_EQ(run_drawing([&] {
                  struct Conv {
                      // The expected ticks equal us * 8 / 83333 rounded down, about 96 a second:
                      // 10416 * 8 = 83328 gives 0, and 10417 * 8 = 83336 gives 1.
                      u32 us, ticks;
                  } conv[] = {{1000000, 96}, {83333, 8}, {10416, 0}, {10417, 1}, {3000000, 288}};
                  for (const Conv& c : conv) {
                      gfx::interval_tick_count_set(0);
                      gfx::interval_timer_start(2, c.us, 0);
                      // One tick before the end, or 0 for a timer of no ticks, which counts as
                      // expired at once.
                      gfx::interval_tick_count_set(c.ticks - (c.ticks ? 1 : 0));
                      EXPECT_EQ(gfx::interval_timer_expired(2), c.ticks ? 0 : 1) << c.us;
                      gfx::interval_tick_count_set(c.ticks);
                      EXPECT_EQ(gfx::interval_timer_expired(2), 1) << c.us;
                  }
                  gfx::interval_tick_count_set(1000);
                  gfx::interval_timer_start(5, 3000000, 0);
                  gfx::interval_tick_count_set(1287);
                  EXPECT_EQ(gfx::interval_timer_expired(5), 0);
                  // The end is 1000 + 288 = 1288, and reaching it is enough. A one-shot timer goes
                  // on reporting expiry when it is asked again.
                  gfx::interval_tick_count_set(1288);
                  EXPECT_EQ(gfx::interval_timer_expired(5), 1);
                  EXPECT_EQ(gfx::interval_timer_expired(5), 1);
                  gfx::interval_tick_count_set(0);
                  gfx::interval_timer_start(3, 83333, 1);
                  // The timer repeats every 8 ticks, so at count 20 the ends at 8 and 16 have
                  // passed. Each query uses up one of them, and the third finds the next end, 24,
                  // still ahead.
                  gfx::interval_tick_count_set(20);
                  EXPECT_EQ(gfx::interval_timer_expired(3), 1);
                  EXPECT_EQ(gfx::interval_timer_expired(3), 1);
                  EXPECT_EQ(gfx::interval_timer_expired(3), 0);
              }),
              0);
}

// Slot numbers outside the table and a repeating timer of no ticks stay harmless.
TEST(IntervalTimers, BadSlotsAndZeroTickRepeatingTimers) {
    ASSERT_EQ(run_drawing([&] {
                  // A snapshot with 64 bytes of margin on both sides, so that a start for slot -1
                  // or 10 that wrote just outside the table would be noticed.
                  const std::vector<u8> around = get(0x00E45000 - 64, 64 + 4 + 50 + 64);
                  gfx::interval_timer_start(-1, 1000000, 0);
                  gfx::interval_timer_start(10, 1000000, 0);
                  EXPECT_EQ(get(0x00E45000 - 64, 64 + 4 + 50 + 64), around);
                  EXPECT_EQ(gfx::interval_timer_expired(10), 0);
                  EXPECT_EQ(gfx::interval_timer_expired(-5), 0);
                  gfx::interval_tick_count_set(50);
                  gfx::interval_timer_start(4, 100, 1);  // 0 ticks
                  // With a period of 0 the next end is again the current count, so both queries
                  // report expiry, and each must return instead of catching up without end.
                  EXPECT_EQ(gfx::interval_timer_expired(4), 1);
                  EXPECT_EQ(gfx::interval_timer_expired(4), 1);
              }),
              0);
}

}  // namespace
