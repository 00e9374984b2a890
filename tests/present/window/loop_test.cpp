// The presentation loop's own sequence, in a real window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present_fixture.h"

namespace present_test {
namespace {

class Loop : public ::testing::Test {
   protected:
    std::vector<uint32_t> px = std::vector<uint32_t>(320 * 200, 0x00336699);
    void SetUp() override {
        host() = FakeHost{};
        host().frame.pixels = px.data();
        host().frame.width = 320;
        host().frame.height = 200;
        host().frame.bits = 32;
        host().frame.aspect_w = 4;
        host().frame.aspect_h = 3;
    }
    static PresentSettings settings() {
        PresentSettings s{};
        s.window_width = 400;
        s.window_height = 300;
        s.monitor = 1;
        return s;
    }
};

TEST_F(Loop, FirstTickGetsZeroAndLaterTicksAreBounded) {
    host().frames_to_show = 4;
    run_presenter(settings());
    ASSERT_GE(host().tick_seconds.size(), 4u);
    EXPECT_EQ(host().tick_seconds[0], 0.0);
    for (double s : host().tick_seconds) {
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 0.25);
    }
}

TEST_F(Loop, NothingDrawnUntilTheFirstPictureThenReshownWhenNoNewOne) {
    host().frames_to_show = 3;
    host().next_frame = [&](int call) {
        present_frame f{};
        if (call == 2) f = host().frame;  // one picture, at the third call only
        return f;
    };
    run_presenter(settings());
    EXPECT_GE(host().frame_calls, 3);
    EXPECT_EQ(host().presented, 3);
    EXPECT_EQ(host().last.at(200, 150), 0x00336699u);
}

const char* note_text = "FPS: 60.0";
const char* note() {
    return note_text;
}

TEST_F(Loop, TitleCarriesTheHostsNote) {
    static std::string seen;
    host().frames_to_show = 2;
    host().on_tick = [](int tick) {
        if (tick == 2) seen = SDL_GetWindowTitle(present_window());
    };
    // run_presenter installs the host record; the note slot joins at the first frame.
    host().next_frame = [&](int) {
        present_title.GameNote = note;
        return host().frame;
    };
    run_presenter(settings());
    EXPECT_EQ(seen, "Mirebrook Ravudiduze | FPS: 60.0");
}

TEST_F(Loop, CloseEventEndsTheLoopBeforeTheTickAndTheWindowPlaceIsStored) {
    host().frames_to_show = 1000;
    host().on_tick = [](int tick) {
        if (tick == 2) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    };
    PresentSettings s = settings();
    s.place_width = 0;  // nothing remembered yet
    run_presenter(s);
    EXPECT_EQ(host().ticks, 2);  // no tick after the drain that saw the close
    EXPECT_EQ(g_present.place_width, 400);
    EXPECT_EQ(g_present.place_height, 300);
    EXPECT_GE(host().changed, 1);
    EXPECT_EQ(present_window(), nullptr);
}

TEST_F(Loop, CloseRequestedBeforeTheLoopGoesStraightToShutdown) {
    present_detail::reset_for_tests();
    present_close();
    // run_presenter resets the presenter; install the host by hand instead.
    present_title = PresenterHost{};
    present_title.GameTick = [](double) { host().ticks += 1; };
    g_present = settings();
    present_run();
    EXPECT_EQ(host().ticks, 0);
}

TEST_F(Loop, PlainRendererFromTheStartMakesNoGpuDevice) {
    PresentSettings s = settings();
    s.plain_renderer = 1;
    testing::internal::CaptureStderr();
    run_presenter(s);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("SDL GPU ("), std::string::npos) << log;
    EXPECT_NE(log.find("[present] SDL renderer: "), std::string::npos) << log;
    EXPECT_EQ(host().overlay_calls, 0);
    EXPECT_EQ(host().last.at(200, 150), 0x00336699u);
}

}  // namespace
}  // namespace present_test

namespace present_test {
namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Without immediate presentation vsync is used and the refusal of immediate is not
// reported; a driver that lets no swap interval be set at all (Xvfb's GLX) is reported
// once, with the repeats counted.
TEST(LoopLog, RefusedPresentModesAreReportedAtMostOnce) {
    std::vector<uint32_t> px(320 * 200, 0);
    host() = FakeHost{};
    host().frame.pixels = px.data();
    host().frame.width = 320;
    host().frame.height = 200;
    host().frame.bits = 32;
    host().frames_to_show = 5;
    PresentSettings s{};
    s.window_width = 320;
    s.window_height = 240;
    s.monitor = 1;
    s.vsync = 0;
    testing::internal::CaptureStderr();
    run_presenter(s);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "present mode 1 refused"), 0u) << log;
    EXPECT_LE(count_of(log, "refused"), 1u) << log;
    EXPECT_EQ(host().presented, 5);
}

}  // namespace
}  // namespace present_test
