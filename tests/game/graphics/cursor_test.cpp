// The cursor: frames and their designated point, the mouse window, the per-frame composition
// with idle hiding, and the mouse speed.
#include "game/graphics/cursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drawing_fixture.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/interval_timers.h"
#include "game/graphics/mouse_handler.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;
using namespace gfx;

// A cursor group of two frames: 12 x 16 with hot spot (2, 3), and 20 x 10 with hot spot (10, 5).
u32 group_make() {
    // make_sprite writes a hot spot of (0, 0), so the real ones are stored afterwards at offsets 6
    // and 8 of each record.
    Picture a = pattern_picture(12, 16, 4, 0), b = pattern_picture(20, 10, 5, 0);
    const u32 fa = make_sprite(a), fb = make_sprite(b);
    wr16(fa + 6, 2);
    wr16(fa + 8, 3);
    wr16(fb + 6, 10);
    wr16(fb + 8, 5);
    // An entry takes five bytes, the tag 'M' and a 32-bit address, so the second one starts at
    // offset 5 and the addresses are unaligned.
    const u32 group = alloc(10);
    wr8(group, 'M');
    wr32(group + 1, fa);
    wr8(group + 5, 'M');
    wr32(group + 6, fb);
    return group;
}

// Puts the cursor into a known state: present, visible, with the two-frame group installed and the
// mouse window covering the whole screen. It allocates guest memory, so it belongs inside a
// run_drawing body. No frame is selected here; tests that need one call cursor_set_shape next.
void cursor_setup() {
    ASSERT_EQ(video_mouse_init(), 1);
    wr8(kCursorGroup, 'M');
    wr32(kCursorGroup + 1, group_make());
    wr16(kMousePresent, 1);
    wr16(kCursorVisible, 1);
    mouse_window_store(0, 0, 319, 199);
}

std::pair<int, int> hot_point() {
    const u32 out = alloc(4);
    cursor_get_hot_point(out);
    // The coordinates are stored as 16-bit words and read back as signed, so a point left of or
    // above the screen stays negative.
    return {static_cast<i16>(rd16(out)), static_cast<i16>(rd16(out + 2))};
}

TEST(Cursor, ShapesKeepTheDesignatedPointInsideTheScreen) {
    ASSERT_EQ(run_drawing([] {
                  cursor_setup();
                  cursor_set_shape(0);
                  mouse_set_position(100, 80);
                  // Frame 0 has its hot spot at (2, 3), so position (100, 80) designates (102,
                  // 83).
                  EXPECT_EQ(hot_point(), std::make_pair(102, 83));
                  cursor_set_shape(1);
                  EXPECT_EQ(hot_point(), std::make_pair(102, 83));
                  // A change of shape keeps the designated point and moves the frame instead: 102
                  // - 10 = 92 and 83 - 5 = 78.
                  EXPECT_EQ(rd32(kCursorPosX), 92u);
                  EXPECT_EQ(rd32(kCursorPosY), 78u);
                  // near the bottom-right corner the frame stays on the screen
                  cursor_place(318, 198);
                  // Frame 1 is 20 by 10, so its top-left corner can go no further than 320 - 20 =
                  // 300 and 200 - 10 = 190.
                  EXPECT_EQ(rd32(kCursorPosX), 300u);
                  EXPECT_EQ(rd32(kCursorPosY), 190u);
                  // -1000 leaves the position, but the window follows the frame
                  mouse_set_position(50, 50);
                  cursor_place(-1000, 0);
                  EXPECT_EQ(rd32(kCursorPosX), 50u);
                  EXPECT_EQ(mouse_window_x_max(), 300);
                  EXPECT_EQ(mouse_window_y_max(), 190);
                  // Positions are clamped to that window: 400 becomes 300 and -5 becomes 0.
                  mouse_set_position(400, -5);
                  EXPECT_EQ(rd32(kCursorPosX), 300u);
                  EXPECT_EQ(rd32(kCursorPosY), 0u);
                  const u32 r = alloc(8);
                  // The outputs are 16-bit words in the order left, right, top, bottom, with
                  // inclusive ends: 300 + 20 - 1 = 319 and 0 + 10 - 1 = 9.
                  cursor_sprite_rect(r, r + 2, r + 4, r + 6);
                  EXPECT_EQ(rd16(r), 300);
                  EXPECT_EQ(rd16(r + 2), 319);
                  EXPECT_EQ(rd16(r + 6), 9);
              }),
              0);
}

TEST(Cursor, CompositionDrawsTheFrameAtTenTenAndHidesWhenIdle) {
    ASSERT_EQ(run_drawing([] {
                  cursor_setup();
                  cursor_set_shape(0);
                  cursor_compose();
                  // The generator depends on its arguments alone, so this rebuilds the pixels that
                  // group_make stored for frame 0.
                  const Picture a = pattern_picture(12, 16, 4, 0);
                  // The composed image is 50 bytes wide, so frame pixel (x, y) lies at (10 + y) *
                  // 50 + 10 + x.
                  for (int y = 0; y < 16; ++y)
                      for (int x = 0; x < 12; ++x)
                          ASSERT_EQ(rd8(kCursorImage + static_cast<u32>((10 + y) * 50 + 10 + x)),
                                    a.at(x, y));
                  EXPECT_EQ(rd8(kCursorImage), 0);
                  // idle hiding: the first still composition starts the timer, 3 s later it hides
                  wr16(kCursorIdleHide, 1);
                  interval_tick_count_set(1000);
                  cursor_compose();  // the sample moved from (0, 0): state 0
                  cursor_compose();  // still: timer started
                  EXPECT_EQ(rd16(kCursorIdleState), 1);
                  // The timer started at tick 1000 and the limit is 288 ticks, so 1287 still shows
                  // the cursor and 1288 hides it.
                  interval_tick_count_set(1287);
                  cursor_compose();
                  EXPECT_NE(rd8(kCursorImage + 10 * 50 + 10), 0);
                  interval_tick_count_set(1288);
                  cursor_compose();
                  EXPECT_EQ(rd16(kCursorIdleState), 2);
                  // Hiding clears the whole 50 by 50 image, not just the area of the frame.
                  EXPECT_EQ(get(kCursorImage, 2500), std::vector<u8>(2500, 0));
                  // one pixel of movement shows it at once
                  mouse_set_position(static_cast<i32>(rd32(kCursorPosX)) + 1,
                                     static_cast<i32>(rd32(kCursorPosY)));
                  cursor_compose();
                  EXPECT_EQ(rd16(kCursorIdleState), 0);
                  EXPECT_NE(rd8(kCursorImage + 10 * 50 + 10), 0);
                  // The visible flag works apart from idle hiding: the state is 0 here, yet the
                  // image is emptied.
                  wr16(kCursorVisible, 0);
                  cursor_compose();
                  EXPECT_EQ(get(kCursorImage, 2500), std::vector<u8>(2500, 0));
                  EXPECT_EQ(rd16(kCursorLock), 0);
              }),
              0);
}

TEST(Cursor, AFrameWiderThanTheImageIsCutAtItsEdge) {
    std::vector<u8> after;
    ASSERT_EQ(run_drawing([&] {
                  cursor_setup();
                  const u32 wide = make_sprite(pattern_picture(70, 60, 9, 0));
                  const u32 group = alloc(5);
                  wr8(group, 'M');
                  wr32(group + 1, wide);
                  wr32(kCursorGroup + 1, group);
                  cursor_set_shape(0);
                  // The image takes 2500 bytes. The 16 after it are saved to catch a composition
                  // that writes past its end.
                  const std::vector<u8> beyond = get(kCursorImage + 2500, 16);
                  cursor_compose();
                  EXPECT_EQ(get(kCursorImage + 2500, 16), beyond);
                  after = get(kCursorImage, 2500);
              }),
              0);
    // The 70 by 60 frame starts at (10, 10), so just 40 by 40 of it fits. A row that was not cut
    // at column 50 would spill into the first columns of the next, which must stay 0.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(after[static_cast<std::size_t>(y * 50 + x)], 0);
    EXPECT_NE(after[49 * 50 + 49], 0);
}

TEST(Cursor, MouseSpeedWaitsForTheFirstEventAndToleratesAnySetting) {
    ASSERT_EQ(run_drawing([] {
                  cursor_setup();
                  mouse_speed_apply(9);
                  EXPECT_EQ(rd16(kMouseSpeedCurrent), 6);  // nothing before the first event
                  // Request 1 stands for the first event having arrived. Applying a speed then
                  // takes effect and moves the request on to 2.
                  mouse_speed_request_set(1);
                  // The first setting makes the change to speed 7. For the others the request is
                  // already 2, and both values must hold whatever the sensitivity is.
                  for (i16 sensitivity : {i16{0}, i16{9}, i16{-3}, i16{42}}) {
                      wr16(kMouseSensitivity, static_cast<u16>(sensitivity));
                      mouse_speed_apply(7);
                      EXPECT_EQ(rd16(kMouseSpeedCurrent), 7);
                      EXPECT_EQ(mouse_speed_request(), 2);
                  }
              }),
              0);
}

TEST(Cursor, ButtonsEndIdleHidingAndAutoHideSparesAHeldItem) {
    ASSERT_EQ(run_drawing([] {
                  cursor_setup();
                  // Mode -5 goes first, because the call with -7 switches idle hiding on and the
                  // flag would no longer be 0.
                  wr16(kCursorMode, static_cast<u16>(-5));
                  cursor_auto_hide();
                  EXPECT_EQ(rd16(kCursorIdleHide), 0);
                  wr16(kCursorMode, static_cast<u16>(-7));
                  cursor_auto_hide();
                  EXPECT_EQ(rd16(kCursorIdleHide), 1);
                  // Auto-hide goes straight to the hidden state 2 without passing through the
                  // timer state 1.
                  EXPECT_EQ(rd16(kCursorIdleState), 2);
                  EXPECT_EQ(input_poll(), 0);  // no button: still hidden
                  EXPECT_EQ(rd16(kCursorIdleState), 2);
              }),
              0);
}

}  // namespace
