/*
 * Follows a record of menu values into the live switches, the log and the settings file. A test
 * takes the current values, changes some fields and hands the record to ApplyMenuValues or, with
 * result flags, to MenuResult. It then checks the globals, the captured lines and the file as
 * parsed again from disk. The switches belong to the whole process, so the fixture clears the
 * settings and reloads them both before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/gfx_scene.h"
#include "host/platform/ini_file.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "host/session/session_state.h"
#include "host/session/settings_menu.h"
#include "session_log.h"

namespace {
using namespace mb::session;

struct MenuValuesTest : testing::Test {
    mbtest::TempDir dir;
    mbtest::SessionLog log;
    std::filesystem::path ini;
    void SetUp() override {
        ini = dir / "mirebrook.ini";
        // Set before any test can save, so that the file is written in the temporary folder.
        SetSettingsPath(ini);
        g_settings.Clear();
        g_present = PresentSettings{};
        g_present.vsync = 1;
        g_present.render_resolution = 1;
        LoadPresentSettings({});
        g_menu = sm_menu_t{0, 0};
    }
    void TearDown() override {
        g_settings.Clear();
        LoadPresentSettings({});
    }
    // Hands out a copy: editing it has no effect until it is applied.
    sm_values_t values() {
        sm_values_t v{};
        MenuValues(&v);
        return v;
    }
    std::vector<std::string> gameplay_lines() {
        std::vector<std::string> out;
        for (const std::string& s : log.Info())
            if (s.rfind("gameplay: ", 0) == 0) out.push_back(s);
        return out;
    }
    // Loads the file anew instead of asking g_settings, so a value that was never written shows up
    // as an empty string.
    std::string stored(const std::string& section, const std::string& key) {
        mb::IniFile f;
        f.Load(ini);
        return f.Get(section, key, "");
    }
};

TEST_F(MenuValuesTest, OnlyTheCloseFlagLogsAndChangesNothing) {
    sm_values_t v = values();
    // The edit is there to be ignored: without the changed flag the record is neither applied nor
    // saved.
    v.compass = 1;
    MenuResult(SM_CLOSED, v);
    EXPECT_EQ(log.Info(), std::vector<std::string>{"menu: closed"});
    EXPECT_EQ(cp_compass_enabled(), 0);
    EXPECT_FALSE(std::filesystem::exists(ini));
}

TEST_F(MenuValuesTest, AnUnchangedRecordStillSavesAndLogsNoAid) {
    // The changed flag alone causes the save; the aid lines depend on a real difference.
    MenuResult(SM_CHANGED, values());
    EXPECT_TRUE(gameplay_lines().empty());
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(stored("gameplay", "damage_multiplier"), "1");
}

TEST_F(MenuValuesTest, EachChangedAidLogsOneLine) {
    struct Row {
        void (*change)(sm_values_t&);
        const char* line;
    } rows[] = {
        {[](sm_values_t& v) { v.compass = 1; },
         "gameplay: Compass on, Minimap off, Reveal Full Map off"},
        {[](sm_values_t& v) { v.waypoint_route = 1; },
         "gameplay: Waypoints off, Waypoint Route on"},
        {[](sm_values_t& v) { v.skip_dialogue = 1; }, "gameplay: Skip Dialogue on"},
        {[](sm_values_t& v) { v.video_subtitles = 0; }, "gameplay: Video Subtitles off"},
        {[](sm_values_t& v) { v.objective_text = 1; }, "gameplay: Objective Text on"},
        {[](sm_values_t& v) { v.infinite_health = 1; },
         "gameplay: Infinite Health on, 0 hit(s) absorbed so far"},
        {[](sm_values_t& v) { v.unarmed_damage = 1; },
         "gameplay: Unarmed Damage on, 0 punch(es) benefited so far"},
        {[](sm_values_t& v) { v.show_enemy_health = 1; }, "gameplay: Show Enemy Health on"},
        {[](sm_values_t& v) { v.damage_multiplier = 9; }, "gameplay: Damage Multiplier 100x"},
        {[](sm_values_t& v) { v.damage_multiplier = 1; }, "gameplay: Damage Multiplier 2x"},
    };
    // Nothing is reset between rows, so each one starts from what the rows before it switched on.
    // That works because a line names only its own group of aids. The damage field is a position
    // in a list, not a factor: 9 gives 100x and 1 gives 2x, and the file stores the factor.
    for (const Row& r : rows) {
        sm_values_t v = values();
        r.change(v);
        const size_t before = gameplay_lines().size();
        ApplyMenuValues(v);
        const std::vector<std::string> lines = gameplay_lines();
        ASSERT_EQ(lines.size(), before + 1) << r.line;
        EXPECT_EQ(lines.back(), r.line);
    }
    EXPECT_EQ(mb_damage_multiplier(), 2);
    EXPECT_EQ(stored("gameplay", "damage_multiplier"), "2");
    EXPECT_EQ(stored("gameplay", "compass"), "1");
    EXPECT_EQ(stored("gameplay", "video_subtitles"), "0");
}

TEST_F(MenuValuesTest, DoorsAndNoClipReportTheirRunningCounts) {
    door_stats_t doors{};
    // The door count runs on for the whole process, so the expected number is this reading plus
    // the one door counted next.
    door_stats(&doors);
    door_count(1);
    sm_values_t v = values();
    v.unlock_all_doors = 1;
    v.no_clip = 1;
    ApplyMenuValues(v);
    const std::vector<std::string> lines = gameplay_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "gameplay: Unlock All Doors on, " + std::to_string(doors.unlocked + 1) +
                            " door(s) unlocked so far");
    // Only the beginning is compared, leaving the rest of the line open.
    EXPECT_EQ(lines[1].rfind("gameplay: No Clip on, 0 step(s) through walls, ", 0), 0u);
    EXPECT_EQ(door_unlock_enabled() + nc_enabled(), 2);
}

TEST_F(MenuValuesTest, PresentationChangesAreSilentAndStored) {
    sm_values_t v = values();
    v.filter = 1;
    v.render_resolution = 5;
    v.frame_counter = 1;
    // Any nonzero value is meant as on: 7 ends up as 1 in g_fps_title.
    v.fps_in_title = 7;
    v.borderless = 1;
    ApplyMenuValues(v);
    EXPECT_TRUE(gameplay_lines().empty());
    EXPECT_EQ(g_present.filter, 1);
    EXPECT_EQ(g_present.borderless, 1);
    EXPECT_EQ(g_fps_title, 1);
    EXPECT_EQ(stored("graphics", "filter"), "bilinear");
    EXPECT_EQ(stored("graphics", "render_resolution"), "1920x1080");
    EXPECT_EQ(stored("display", "mode"), "borderless");
    EXPECT_EQ(stored("gameplay", "frame_counter"), "1");
    sm_values_t back = values();
    // Stops just before fps_in_title, which went in as 7 and was reduced to 1; the fields ahead of
    // it must come back byte for byte.
    EXPECT_EQ(std::memcmp(&back, &v, offsetof(sm_values_t, fps_in_title)), 0);
}

TEST_F(MenuValuesTest, WithThePlainRendererTheEnhancedChoiceIsStoredButNotDrawn) {
    g_present.plain_renderer = 1;
    sm_values_t v = values();
    v.renderer = 1;
    ApplyMenuValues(v);
    EXPECT_EQ(gfx_scene_enabled(), 0);
    EXPECT_EQ(stored("graphics", "renderer"), "enhanced");
    g_present.plain_renderer = 0;
    // The fresh record still carries the enhanced choice, so applying it without further edits
    // turns the scene on once the plain renderer is gone.
    ApplyMenuValues(values());
    EXPECT_EQ(gfx_scene_enabled(), 1);
}

TEST_F(MenuValuesTest, TheMenuHotkeyAndAKeyCycle) {
    GameAction(1);
    ASSERT_EQ(g_menu.open, 1u);
    sm_values_t v = values();
    g_menu.selected = 14;  // compass
    // The key changes the selected row in the record, and its result flags tell MenuResult to
    // apply it.
    MenuResult(sm_key(&g_menu, &v, 39, 1, 0), v);
    EXPECT_EQ(cp_compass_enabled(), 1);
    // Taken again so that the closing key works on the values now in force.
    v = values();
    MenuResult(sm_key(&g_menu, &v, 27, 1, 0), v);
    EXPECT_EQ(g_menu.open, 0u);
    const std::vector<std::string> expected = {
        "menu: open", "gameplay: Compass on, Minimap off, Reveal Full Map off", "menu: closed"};
    EXPECT_EQ(log.Info(), expected);
    g_present.plain_renderer = 1;
    GameAction(1);
    EXPECT_EQ(g_menu.open, 0u);
    EXPECT_EQ(log.Info().back(), "menu: unavailable with GDI");
    g_present.plain_renderer = 0;
}

}  // namespace
