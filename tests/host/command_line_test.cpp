/*
 * Exercises the command-line parser, the conversion of a capture interval into retraces, and the
 * input script from text to playback. ParseInputScript turns the text into events ordered by time,
 * and InputReplay hands the due ones to an InputSink as Step is called with growing times.
 */
#include <gtest/gtest.h>

#include "host/session/command_line.h"

namespace {
using mb::ParseCommandLine;

TEST(CommandLine, OptionsValuesAndBounds) {
    auto c = ParseCommandLine({"--headless", "--seconds", "2.5", "--scene-count", "0", "--gfx-tick",
                               "-3", "--capture-interval-ms", "x", "stray", "--input-script",
                               "--log", "--gdi"});
    EXPECT_TRUE(c.headless);
    EXPECT_DOUBLE_EQ(c.seconds, 2.5);
    // Counts and intervals are raised to at least 1, and text without a number such as "x" ends
    // there too. The graphics tick has no such floor, so -3 survives.
    EXPECT_EQ(c.scene_count, 1);
    EXPECT_EQ(c.gfx_tick, -3);
    EXPECT_EQ(c.capture_interval_ms, 1);
    EXPECT_EQ(c.input_script, "--log");  // a value is taken verbatim, even when it looks like an option
    EXPECT_FALSE(c.log);
    EXPECT_TRUE(c.gdi);

    for (const char* v : {"0", "-5", "x"}) EXPECT_EQ(ParseCommandLine({"--scene-count", v}).scene_count, 1) << v;
    // Leading blanks and a plus sign are accepted, and reading stops at the first non-digit.
    EXPECT_EQ(ParseCommandLine({"--scene-count", " +7z"}).scene_count, 7);

    // a value option given last is ignored; a later occurrence wins
    auto g = ParseCommandLine({"--game"});
    EXPECT_FALSE(g.has_game);
    auto h = ParseCommandLine({"--game", "/a", "--game", "/b"});
    EXPECT_TRUE(h.has_game);
    EXPECT_EQ(h.game, "/b");
}

TEST(CommandLine, CapturePeriodInRetraces) {
    EXPECT_EQ(mb::CapturePeriodRetraces(10), 1);
    EXPECT_EQ(mb::CapturePeriodRetraces(1000), 70);
    // At 70 retraces per second 250 ms is 17.5, cut to 17; 10 ms is 0.7, raised to 1.
    EXPECT_EQ(mb::CapturePeriodRetraces(250), 17);
    EXPECT_EQ(mb::CapturePeriodRetraces(28), 1);  // 1.96 retraces rounds down below 2
}

TEST(InputScript, PiecesAndTheirEvents) {
    // The empty piece, "junk" and "4:m5", which has no y, produce no event; the other five are
    // sorted by time.
    const auto events = mb::ParseInputScript("2:m160/100/1,1.5:1c,,3:,junk,4:m5,2.2:m160/100,5:0x2A");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_DOUBLE_EQ(events[0].time, 1.5);
    EXPECT_FALSE(events[0].is_mouse);
    // Key codes are hexadecimal with or without 0x.
    EXPECT_EQ(events[0].code, 0x1C);
    EXPECT_TRUE(events[1].is_mouse);
    EXPECT_EQ(events[1].code, 160);
    EXPECT_EQ(events[1].y, 100);
    EXPECT_EQ(events[1].buttons, 1);
    EXPECT_DOUBLE_EQ(events[2].time, 2.2);
    EXPECT_EQ(events[2].buttons, 0);  // a missing mask is 0
    EXPECT_DOUBLE_EQ(events[3].time, 3);
    EXPECT_EQ(events[3].code, 0);  // a time and a colon only: key code 0
    EXPECT_EQ(events[4].code, 0x2A);
}

struct Recorder : mb::InputSink {
    std::vector<std::string> log;
    void Key(int code, bool pressed) override {
        log.push_back((pressed ? "press " : "release ") + std::to_string(code));
    }
    void Mouse(int x, int y, int b) override {
        log.push_back("mouse " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(b));
    }
};

TEST(InputReplay, ReleasesFollowEachPressByTheHoldTime) {
    mb::InputReplay replay(mb::ParseInputScript("1:1e,1.1:1e,1.2:m1/2/3"));
    Recorder r;
    for (double t : {0.5, 1.0, 1.1, 1.15, 1.2, 1.25, 1.3}) replay.Step(t, r);
    // The second press arrives before the first release, and each press still gets its own
    // release.
    EXPECT_EQ(r.log, (std::vector<std::string>{"press 30", "press 30", "release 30", "mouse 1,2,3",
                                               "release 30"}));
    EXPECT_TRUE(replay.Finished());
}

}  // namespace
