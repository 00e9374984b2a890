/*
 * Exercises the frame-rate counter with made-up clock values in nanoseconds, so no test has to
 * wait. A counter gets a period and a start time, then fps_counter_present and fps_counter_idle
 * move it on; in these cases both return 1 when a new rate is published.
 */
#include "present/fps_counter.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kSecond = 1000000000;

TEST(FpsCounter, PeriodClampedAtInit) {
    fps_counter_t c;
    for (auto [given, kept] : {std::pair<int64_t, int64_t>{0, 1}, {-5, 1}, {1, 1}, {2, 2}}) {
        fps_counter_init(&c, given, 7);
        EXPECT_EQ(c.period, kept);
        EXPECT_EQ(c.period_start, 7);
        EXPECT_EQ(c.last_frame, 7);
    }
}

TEST(FpsCounter, SixtyFramesInOneSecond) {
    fps_counter_t c;
    fps_counter_init(&c, kSecond, 0);
    int completed = 0;
    for (int i = 1; i <= 60; ++i) completed += fps_counter_present(&c, i * kSecond / 60);
    EXPECT_EQ(completed, 1);
    EXPECT_DOUBLE_EQ(c.fps, 60.0);
    EXPECT_EQ(c.frames, 0u);
    char buf[32];
    fps_counter_text(buf, sizeof buf, c.fps);
    EXPECT_STREQ(buf, "FPS: 60.0");
}

TEST(FpsCounter, LateSingleFrameAndIdleDrop) {
    fps_counter_t c;
    fps_counter_init(&c, kSecond, 0);
    // One frame in 1.5 s gives 1 / 1.5 = 0.6667, so the rate is divided by the time that really
    // passed and not by the 1 s period.
    EXPECT_EQ(fps_counter_present(&c, kSecond * 3 / 2), 1);
    EXPECT_NEAR(c.fps, 0.6667, 1e-3);
    int64_t last = kSecond * 3 / 2;
    EXPECT_EQ(fps_counter_idle(&c, last + 199 * kSecond / 100), 0);
    EXPECT_NEAR(c.fps, 0.6667, 1e-3);
    EXPECT_EQ(fps_counter_idle(&c, last + 2 * kSecond), 1);
    EXPECT_EQ(c.fps, 0);
    EXPECT_EQ(c.period_start, last + 2 * kSecond);
    // The rate is already 0, so no change is reported, yet the period start still moves up to the
    // current time.
    EXPECT_EQ(fps_counter_idle(&c, last + 3 * kSecond), 0);
    EXPECT_EQ(c.period_start, last + 3 * kSecond);
}

TEST(FpsCounter, TextCutToSize) {
    char buf[8] = "xxxxxxx";
    fps_counter_text(buf, 0, 12.5);
    EXPECT_EQ(buf[0], 'x');
    fps_counter_text(buf, 5, 12.5);
    EXPECT_STREQ(buf, "FPS:");
    fps_counter_text(buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "FPS: 0.");
}

}  // namespace
