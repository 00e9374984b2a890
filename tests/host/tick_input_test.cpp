/*
 * Feeds made-up controller states to the input routing one tick at a time and checks what comes
 * out: recorded keys and mouse buttons, menu and map state, and log lines. The fixture installs
 * recording callbacks in present_title and resets the shared globals before each test. Routing
 * remembers earlier ticks, so the order of the tick calls matters: a press counts as new only
 * after a tick without it. Movie skips are stepped separately, against a clock that moves only
 * when a test changes g_now.
 */
#include "host/session/tick_input.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "assists/aids/aid_switches.h"
#include "assists/aids/full_map.h"
#include "assists/hooks/dialogue_skip.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/session/present_settings.h"
#include "host/session/session_records.h"
#include "host/session/session_state.h"
#include "present/keys.h"
#include "present/pad.h"
#include "present/present_types.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "session_log.h"
#include "support/guest_fixture.h"

namespace {
using namespace mb::session;

std::vector<std::pair<int, int>> g_keys;
// -1 means that no mouse report has arrived, as opposed to 0 for a report with no button down.
int g_mouse_mask = -1;
void record_key(int code, int pressed) {
    g_keys.emplace_back(code, pressed);
}
void record_mouse(int, int, int buttons) {
    g_mouse_mask = buttons;
}

u64 g_now = 0;
u64 test_clock() {
    return g_now;
}

// Each value is a single bit, so tests can hold several buttons by combining them with |.
constexpr uint32_t kStart = 0x10, kBack = 0x20, kA = 0x1000, kRight = 0x8, kDown = 0x2;

present_pad pad_with(uint32_t buttons, float stick_y = 0) {
    present_pad p{};
    p.buttons = buttons;
    p.axes[1] = stick_y;
    return p;
}

struct TickInput : testing::Test {
    mbtest::SessionLog log;
    void SetUp() override {
        // Clears what routing remembers between ticks, so a button held at the end of one test is
        // not still held in the next.
        ResetTickInput();
        g_keys.clear();
        g_mouse_mask = -1;
        present_title = PresenterHost{};
        present_title.GameKey = record_key;
        present_title.GameMouse = record_mouse;
        g_menu = sm_menu_t{0, 0};
        g_map = wp_map_t{0, 0, 0, 0};
        g_map_allowed = 1;
        g_nav_view = NavigationView{};
        g_nav_view.valid = 1;
        g_nav_view.width = g_nav_view.height = 54;
        g_nav_view.x = g_nav_view.y = 10;
        g_present.plain_renderer = 0;
        g_settings.Clear();
        // Points the settings at the temporary folder before they are loaded, which keeps the
        // tests off a real settings file.
        SetSettingsPath(dir / "mirebrook.ini");
        LoadPresentSettings({});
        g_skip_mailbox.word = 0;
        g_movie_skip_requested = 0;
        g_now = 1000000000;
        mb_skip_set_clock(test_clock);
    }
    void TearDown() override {
        mb_skip_set_clock(nullptr);
        // Runs while the recording callbacks are still installed, since releasing held input may
        // call them.
        present_release_held();
        present_title = PresenterHost{};
        mb_skip_set_enabled(0);
    }
    void tick(uint32_t buttons, double seconds = 0.016, float stick_y = 0) {
        RouteController(1, pad_with(buttons, stick_y), 320, seconds);
    }
    mbtest::TempDir dir;
};

TEST_F(TickInput, AMovieSkipPressesEscapeAndReleasesItLater) {
    g_detailed_log = 1;
    g_movies_skipped = 0;
    guest_test::run_guest([] {
        // VESA function 4F02h sets the mode in BX, here 0101h, a 640x480 mode. The skip is
        // accepted in this mode and refused after the switch to mode 13h further down.
        g_eax = 0x4F02;
        g_ebx = 0x0101;
        recomp_int(0x10);
        g_movie_skip_source = MB_SKIP_CONTROLLER;
        g_movie_skip_requested = 1;
        MovieSkipStep();
        g_movie_skip_requested = 1;  // dropped while armed
        // The key is held for 150,000,000 clock units: the step at 149,000,000 keeps it down, the
        // one after another 1,000,000 releases it, and the extra step sends nothing more.
        g_now += 149000000;
        MovieSkipStep();
        g_now += 1000000;
        MovieSkipStep();
        MovieSkipStep();
        g_eax = 0x13;
        recomp_int(0x10);
        g_movie_skip_requested = 1;  // outside a movie: dropped
        MovieSkipStep();
    });
    // Scan code 1 is Escape, pressed once and released once. The two dropped requests add no
    // further pair.
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 0}};
    EXPECT_EQ(g_keys, expected);
    EXPECT_EQ(g_movies_skipped, 1u);
    EXPECT_EQ(log.Info(), std::vector<std::string>{"movie: skipped by A, 1 so far"});
}

TEST_F(TickInput, StartAndBackToggleTheMenuOnceAndCloseTheMapFirst) {
    g_map.open = 1;
    // Start alone changes nothing; the log compared at the end has no line for it.
    tick(kStart);
    tick(kStart | kBack);
    EXPECT_EQ(g_map.open, 0);
    EXPECT_EQ(g_menu.open, 1u);
    tick(kStart | kBack);  // held: no second toggle
    EXPECT_EQ(g_menu.open, 1u);
    tick(0);
    tick(kStart | kBack);
    EXPECT_EQ(g_menu.open, 0u);
    const std::vector<std::string> expected = {"map: closed", "menu: open", "menu: closed"};
    EXPECT_EQ(log.Info(), expected);
}

TEST_F(TickInput, BackOpensTheMapAndItsHoldDoesNotCloseIt) {
    tick(kBack);
    ASSERT_EQ(g_map.open, 1);
    tick(kBack);
    tick(kBack);
    EXPECT_EQ(g_map.open, 1);
    tick(0);
    tick(kBack);
    EXPECT_EQ(g_map.open, 0);
    const std::vector<std::string> expected = {"map: open (View), level 0, party at 10,10",
                                               "map: closed"};
    EXPECT_EQ(log.Info(), expected);
}

TEST_F(TickInput, BackBoundToAnActionOrThePlainRendererOpensNothing) {
    // Gives the button an action of its own, which takes priority over opening the map.
    g_pad_config.control[2] = 9;
    tick(kBack);
    EXPECT_EQ(g_map.open, 0);
    tick(0);
    // Reloading from the cleared settings undoes the binding, so the second half depends on the
    // plain renderer alone.
    LoadPresentSettings({});
    g_present.plain_renderer = 1;
    tick(kBack);
    EXPECT_EQ(g_map.open, 0);
}

TEST_F(TickInput, AHeldMapDirectionRepeatsAfterADelay) {
    tick(kBack);
    tick(0);
    ASSERT_EQ(g_map.open, 1);
    const float start = g_map.centre_x;
    std::vector<int> moves;
    // With ticks of 0.01 s the first repeat falls on tick 40 (0.4 s) and later ones 9 ticks apart,
    // at 49 and 58.
    for (int i = 0; i < 60; ++i) {
        const float before = g_map.centre_x;
        tick(kRight, 0.01);
        if (g_map.centre_x != before) moves.push_back(i);
    }
    // One move at once, the next after 0.4 s, then every 0.09 s.
    const std::vector<int> expected = {0, 40, 49, 58};
    EXPECT_EQ(moves, expected);
    tick(0, 0.01);
    tick(kRight, 0.01);
    // Four moves in the loop and one from the new press make 5, at one unit each. The release
    // restarted the cycle, so the last move came without a delay.
    EXPECT_FLOAT_EQ(g_map.centre_x, start + 5);
}

TEST_F(TickInput, TheMenuGetsOneKeyPerNewPress) {
    g_menu.open = 1;
    tick(kDown);
    tick(kDown);
    EXPECT_EQ(g_menu.selected, 1u);
    tick(0);
    tick(0, 0.016, 0.7f);  // the stick past 0.6 counts as down
    tick(0, 0.016, 0.9f);
    EXPECT_EQ(g_menu.selected, 2u);
    // At 0.5 the stick is below the threshold and counts as released, so the next 0.7 is a new
    // press. The earlier change from 0.7 to 0.9 was one continuous hold.
    tick(0, 0.016, 0.5f);
    tick(0, 0.016, 0.7f);
    EXPECT_EQ(g_menu.selected, 3u);
    tick(0x2000);  // B closes
    EXPECT_EQ(g_menu.open, 0u);
    EXPECT_EQ(log.Info().back(), "menu: closed");
}

TEST_F(TickInput, AConsumedAPressNeverReachesTheControllerLogic) {
    // A is bound to the right mouse button by default.
    mb_skip_set_enabled(1);
    tick(kA);
    EXPECT_EQ(g_mouse_mask, 2);  // no line: the game gets A
    tick(0);
    EXPECT_EQ(g_mouse_mask, 0);
    mb_skip_dialogue_begin();
    tick(kA);
    tick(kA);
    // The mask keeps bits 1 to 3: bit 1 is the request and the bits above it hold the source. The
    // shift binds tighter than |, so the source is moved up before the two are joined.
    EXPECT_EQ(g_skip_mailbox.word.load() & 0xE, 2u | MB_SKIP_CONTROLLER << 2);
    EXPECT_EQ(g_mouse_mask, 0);
    // Releasing the consumed press must not reach the game as a button change either.
    tick(0);
    EXPECT_EQ(g_mouse_mask, 0);
    mb_skip_dialogue_end();
}

TEST_F(TickInput, ButtonsHeldWhenTheMenuClosesStayIgnoredUntilReleased) {
    g_menu.open = 1;
    tick(kA);
    // The menu is closed directly while A is still down, so the next tick sees a held button and
    // no new press.
    g_menu.open = 0;
    tick(kA);
    // Compared with 2 and not with 0, because the mask may still be -1 if nothing was reported.
    EXPECT_NE(g_mouse_mask, 2);
    tick(0);
    tick(kA);
    EXPECT_EQ(g_mouse_mask, 2);
}

}  // namespace
