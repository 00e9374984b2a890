/*
 * Tests the full-map screen through the session's global state. The fixture puts those globals
 * into a state where opening is allowed, and each test then spoils one condition or drives the map
 * by OpenMap, CloseMap or the hotkey. Effects are read from g_map, from the key events caught by
 * record_key and from the captured log.
 */
#include "host/session/map_screen.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "assists/aids/full_map.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "present/keys.h"
#include "present/present_types.h"
#include "session_log.h"

namespace {
using namespace mb::session;

std::vector<std::pair<int, int>> g_keys;
void record_key(int code, int pressed) {
    g_keys.emplace_back(code, pressed);
}

struct MapScreen : testing::Test {
    mbtest::SessionLog log;
    // Also called by hand between table rows, so it has to reset everything a row can spoil.
    void SetUp() override {
        g_map = wp_map_t{0, 1, 0, 0};
        g_menu = sm_menu_t{0, 0};
        g_present.plain_renderer = 0;
        g_map_allowed = 1;
        g_nav_view = NavigationView{};
        g_nav_view.valid = 1;
        g_nav_view.level = 3;
        g_nav_view.x = 4;
        g_nav_view.y = 9;
        g_nav_view.width = g_nav_view.height = 20;
        g_keys.clear();
        present_title = PresenterHost{};
        present_title.GameKey = record_key;
        g_detailed_log = 1;
    }
    void TearDown() override {
        // Runs before the host is cleared, so keys still held by a test are let go while the
        // recorder is attached.
        present_release_held();
        present_title = PresenterHost{};
        g_map = wp_map_t{};
    }
};

TEST_F(MapScreen, RefusalsAreSilent) {
    struct Row {
        const char* what;
        void (*spoil)();
    } rows[] = {
        {"already open", [] { g_map.open = 1; }},
        {"settings menu", [] { g_menu.open = 1; }},
        {"plain renderer", [] { g_present.plain_renderer = 1; }},
        {"not over dungeon play", [] { g_map_allowed = 0; }},
        {"no level yet", [] { g_nav_view.valid = 0; }},
    };
    for (const Row& r : rows) {
        const size_t lines = log.Lines().size();
        SetUp();
        r.spoil();
        // Read after spoiling, because the first row opens the map itself; a refusal must leave
        // either state alone.
        const int was_open = g_map.open;
        EXPECT_FALSE(OpenMap("F1")) << r.what;
        EXPECT_EQ(g_map.open, was_open) << r.what;
        EXPECT_EQ(log.Lines().size(), lines) << r.what;
    }
}

TEST_F(MapScreen, OpeningReleasesHeldKeysAndNamesTheReason) {
    present_key(0x11, 1);
    present_key(0xE048, 1);
    // Drops the two presses so that only the releases caused by opening are compared.
    g_keys.clear();
    ASSERT_TRUE(OpenMap("F1"));
    EXPECT_EQ(g_map.open, 1);
    EXPECT_EQ(g_map.zoom, 1);
    // The view centres on the middle of the party's cell: 4 becomes 4.5 and 9 becomes 9.5.
    EXPECT_FLOAT_EQ(g_map.centre_x, 4.5f);
    EXPECT_FLOAT_EQ(g_map.centre_y, 9.5f);
    const std::vector<std::pair<int, int>> released = {{0x11, 0}, {0xE048, 0}};
    EXPECT_EQ(g_keys, released);
    EXPECT_EQ(log.Info().back(), "map: open (F1), level 3, party at 4,9");
}

TEST_F(MapScreen, ClosingLogsTheReasonWhenGiven) {
    CloseMap("not over dungeon gameplay");  // not open: nothing
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(OpenMap("View"));
    // A null reason still closes the map and logs the line without brackets.
    CloseMap(nullptr);
    EXPECT_EQ(log.Info().back(), "map: closed");
    ASSERT_TRUE(OpenMap("View"));
    CloseMap("not over dungeon gameplay");
    EXPECT_EQ(log.Info().back(), "map: closed (not over dungeon gameplay)");
    EXPECT_EQ(g_map.open, 0);
}

TEST_F(MapScreen, TheMapHotkeyToggles) {
    GameAction(4);
    EXPECT_EQ(g_map.open, 1);
    GameAction(4);
    EXPECT_EQ(g_map.open, 0);
    g_map_allowed = 0;
    // OpenMap refuses silently, so the line about the map not being available comes from the
    // hotkey's own handling.
    GameAction(4);
    const std::vector<std::string> expected = {"map: open (F1), level 3, party at 4,9",
                                               "map: closed", "map: not available here"};
    EXPECT_EQ(log.Info(), expected);
    // That refusal line needs the detailed log; with it off the count stays at three.
    g_detailed_log = 0;
    GameAction(4);
    EXPECT_EQ(log.Info().size(), 3u);
    g_detailed_log = 1;
}

}  // namespace
