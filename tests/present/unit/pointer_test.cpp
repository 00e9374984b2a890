/*
 * Covers two ways of moving the game pointer: following the host mouse at a chosen speed, and
 * being pushed by a gamepad. The follow tests work on a local mb_pointer_state, where each call
 * builds on the last. The PadPointer tests use the shared state in present_detail and record what
 * reaches the GameMouse callback, so the fixture resets that state and sets a 320 by 200 frame
 * first.
 */
#include "present/pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "present/presenter.h"
#include "present/presenter_state.h"

namespace {

TEST(PointerFollow, FullSpeedTakesHostPositionClamped) {
    mb_pointer_state s{};
    mb_pointer_follow(&s, 100, 320, 200, 12.5, 7.25);
    EXPECT_DOUBLE_EQ(s.x, 12.5);
    EXPECT_DOUBLE_EQ(s.y, 7.25);
    mb_pointer_follow(&s, 100, 320, 200, 400, -3);
    // The limit lies just under the width, so the whole-number part stays at 319, the last column.
    EXPECT_DOUBLE_EQ(s.x, 320 - 0.001);
    EXPECT_DOUBLE_EQ(s.y, 0);
    mb_pointer_follow(&s, 100, 320, 200, NAN, 50);
    EXPECT_EQ(s.x, 0);
}

TEST(PointerFollow, RelativeAtHalfSpeedWithEdgeSnap) {
    mb_pointer_state s{};
    mb_pointer_follow(&s, 50, 320, 200, 100, 100);  // first after reset: taken directly
    EXPECT_DOUBLE_EQ(s.x, 100);
    mb_pointer_follow(&s, 50, 320, 200, 110, 100);
    EXPECT_DOUBLE_EQ(s.x, 105);
    // Only the x axis reaches the edge; y keeps following relatively.
    mb_pointer_follow(&s, 50, 320, 200, 0, 120);
    // Half of the 110-pixel move would leave x at 50, but a host position on the edge pulls the
    // pointer there, so slow speeds can still reach it. y moves by half of 20.
    EXPECT_DOUBLE_EQ(s.x, 0);
    EXPECT_DOUBLE_EQ(s.y, 110);
    // After an untrack the next position only anchors.
    mb_pointer_untrack(&s);
    // The position is still known, so it stays put and 300, 10 becomes the base for later
    // movement. After a reset nothing is known and the host position is taken over.
    mb_pointer_follow(&s, 50, 320, 200, 300, 10);
    EXPECT_DOUBLE_EQ(s.x, 0);
    EXPECT_DOUBLE_EQ(s.y, 110);
    EXPECT_EQ(s.tracking, 1);
    mb_pointer_reset(&s);
    mb_pointer_follow(&s, 50, 320, 200, 300, 10);
    EXPECT_DOUBLE_EQ(s.x, 300);
    // Put keeps the tracking flag.
    mb_pointer_untrack(&s);
    mb_pointer_put(&s, 5, 6);
    EXPECT_EQ(s.tracking, 0);
    EXPECT_EQ(s.known, 1);
}

std::vector<std::tuple<int, int, int>> g_mouse;
void record_mouse(int x, int y, int b) {
    g_mouse.emplace_back(x, y, b);
}

class PadPointer : public ::testing::Test {
   protected:
    void SetUp() override {
        present_detail::reset_for_tests();
        present_title = PresenterHost{};
        present_title.GameMouse = record_mouse;
        present_detail::s_frame.width = 320;
        present_detail::s_frame.height = 200;
        g_mouse.clear();
    }
    void TearDown() override {
        present_title = PresenterHost{};
        present_detail::reset_for_tests();
    }
};

TEST_F(PadPointer, QuarterStepsAccumulate) {
    present_detail::s_at_x = 10;
    present_detail::s_at_y = 10;
    present_pad_pointer(0.25, 0);
    present_pad_pointer(0.25, 0);
    present_pad_pointer(0.25, 0);
    ASSERT_EQ(g_mouse.size(), 3u);
    // The pointer is really at 10.75, but the game gets whole pixels. The fraction is kept, so the
    // fourth step arrives at 11.
    EXPECT_EQ(std::get<0>(g_mouse.back()), 10);
    present_pad_pointer(0.25, 0);
    EXPECT_EQ(std::get<0>(g_mouse.back()), 11);
    double vx, vy;
    EXPECT_EQ(present_visual_pointer(&vx, &vy), 1);
    EXPECT_DOUBLE_EQ(vx, 11.0);
}

TEST_F(PadPointer, StartsWhereTheMouseLeftItAndClamps) {
    present_pad_pointer(0.5, 0.5);
    present_detail::s_at_x = 100;  // the mouse moved it meanwhile
    present_pad_pointer(2.5, 0);
    // The count restarts from the mouse's 100: 102.5 is reported as 102. A leftover half pixel
    // from the first push would have made it 103.
    EXPECT_EQ(std::get<0>(g_mouse.back()), 102);
    present_pad_pointer(1000, 1000);
    EXPECT_EQ(std::get<0>(g_mouse.back()), 319);
    EXPECT_EQ(std::get<1>(g_mouse.back()), 199);
    present_pad_pointer(-5000, -5000);
    EXPECT_EQ(std::get<0>(g_mouse.back()), 0);
    EXPECT_EQ(std::get<1>(g_mouse.back()), 0);
}

TEST_F(PadPointer, ButtonsCombineWithMouseAndReportOnlyChanges) {
    present_detail::s_buttons = 1;
    present_pad_buttons(2);
    ASSERT_EQ(g_mouse.size(), 1u);
    // Mouse bit 1 and pad bit 2 are reported together as 3. Letting go of the pad later leaves the
    // mouse's bit set.
    EXPECT_EQ(std::get<2>(g_mouse[0]), 3);
    present_pad_buttons(2);
    EXPECT_EQ(g_mouse.size(), 1u);
    present_pad_buttons(0);
    EXPECT_EQ(std::get<2>(g_mouse.back()), 1);
}

}  // namespace
