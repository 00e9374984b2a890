#include <gtest/gtest.h>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/gfx_scene.h"
#include "host/session/present_settings.h"
#include "host/session/session_state.h"
#include "support/guest_fixture.h"

namespace {
using namespace mb::session;

struct PresentSettingsTest : testing::Test {
    guest_test::TempDir dir;
    void SetUp() override {
        SetSettingsPath(std::filesystem::path(dir.path()) / "mirebrook.ini");
        g_settings.Clear();
        g_present = PresentSettings{};
        g_present.vsync = 1;
        g_present.monitor = 1;
        g_present.video_enhance = 1;
        g_present.render_resolution = 1;
    }
    void load(const std::string& text, PresentOverrides o = {}) {
        ASSERT_TRUE(g_settings.LoadText(text));
        LoadPresentSettings(o);
    }
};

TEST_F(PresentSettingsTest, AnEmptyDocumentGivesTheDefaults) {
    load("");
    EXPECT_EQ(g_present.filter, 0);
    EXPECT_EQ(g_present.vsync, 1);
    EXPECT_EQ(g_present.video_enhance, 1);
    EXPECT_EQ(g_present.render_resolution, 1);
    EXPECT_EQ(g_present.monitor, 1);
    EXPECT_EQ(g_present.window_width, 0);
    EXPECT_EQ(g_video_subtitles.load(), 1);
    EXPECT_EQ(g_pad_config.enabled, 1);
    EXPECT_FLOAT_EQ(g_pad_config.stick_deadzone, 0.24f);
    EXPECT_FLOAT_EQ(g_pad_config.trigger_threshold, 0.3f);
    EXPECT_FLOAT_EQ(g_pad_config.cursor_speed, 1.0f);
    EXPECT_EQ(mb_damage_multiplier(), 1);
    EXPECT_EQ(mb_infinite_health_enabled() | nc_enabled() | cp_compass_enabled(), 0);
}

TEST_F(PresentSettingsTest, ValuesAreReadAsWrittenAndClamped) {
    struct Row {
        std::string ini;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"[display]\nmode = Borderless\n", [] { EXPECT_EQ(g_present.borderless, 0); }},
        {"[display]\nmode = borderless\n", [] { EXPECT_EQ(g_present.borderless, 1); }},
        {"[graphics]\nrender_resolution = 1920x1080\n", [] { EXPECT_EQ(g_present.render_resolution, 5); }},
        {"[graphics]\nrender_resolution = 1x1\n", [] { EXPECT_EQ(g_present.render_resolution, 1); }},
        {"[input]\nstick_deadzone = 2\n", [] { EXPECT_FLOAT_EQ(g_pad_config.stick_deadzone, 0.05f); }},
        {"[input]\nstick_deadzone = 100\n", [] { EXPECT_FLOAT_EQ(g_pad_config.stick_deadzone, 0.6f); }},
        {"[input]\nstick_deadzone = lots\n", [] { EXPECT_FLOAT_EQ(g_pad_config.stick_deadzone, 0.24f); }},
        {"[gameplay]\ndamage_multiplier = 3\n", [] { EXPECT_EQ(mb_damage_multiplier(), 1); }},
        {"[gameplay]\ndamage_multiplier = 10\n", [] { EXPECT_EQ(mb_damage_multiplier(), 10); }},
        {"[display]\nwindow = 1,2,3\n", [] { EXPECT_EQ(g_present.place_width, 0); }},
        {"[display]\nwindow = 10,20,800,600\n", [] { EXPECT_EQ(g_present.place_height, 600); }},
        {"[display]\nwindow_size = 1280x960\n", [] { EXPECT_EQ(g_present.window_width, 1280); }},
        {"[display]\ngraphics_card = " + std::string(200, 'g') + "\n",
         [] { EXPECT_EQ(std::strlen(g_present.graphics_card), 143u); }},
    };
    for (const Row& row : rows) {
        SetUp();
        load(row.ini);
        row.check();
    }
}

TEST_F(PresentSettingsTest, StoringWritesBackWhatChangedAndKeepsOtherKeys) {
    load("[gameplay]\ndamage_multiplier = 3\nlanguage = fr\n[display]\nwindow = 1,2,3\n");
    StorePresentSettings();
    mb::IniFile saved;
    ASSERT_TRUE(saved.Load(g_settings_path));
    EXPECT_EQ(saved.Get("gameplay", "damage_multiplier"), "1");
    EXPECT_EQ(saved.Get("gameplay", "language"), "fr");
    EXPECT_EQ(saved.Get("display", "window"), "1,2,3");  // a place of width 0 is never written
    g_present.place_x = 5, g_present.place_y = 6, g_present.place_width = 640, g_present.place_height = 480;
    StorePresentSettings();
    ASSERT_TRUE(saved.Load(g_settings_path));
    EXPECT_EQ(saved.Get("display", "window"), "5,6,640,480");
}

TEST_F(PresentSettingsTest, PlainRendererAndSceneFolderOverrides) {
    PresentOverrides gdi;
    gdi.gdi = true;
    load("[graphics]\nrenderer = enhanced\n", gdi);
    EXPECT_EQ(g_present.enhanced, 1);
    EXPECT_EQ(gfx_scene_enabled(), 0);
    StorePresentSettings();
    mb::IniFile saved;
    ASSERT_TRUE(saved.Load(g_settings_path));
    EXPECT_EQ(saved.Get("graphics", "renderer"), "enhanced");

    // a scene folder turns the enhanced renderer on for the session but not in the file
    PresentOverrides scenes;
    scenes.scene_dir = true;
    SetUp();
    load("[graphics]\nrenderer = original\n", scenes);
    EXPECT_EQ(g_present.enhanced, 1);
    EXPECT_EQ(gfx_scene_enabled(), 1);
    StorePresentSettings();
    ASSERT_TRUE(saved.Load(g_settings_path));
    EXPECT_EQ(saved.Get("graphics", "renderer"), "original");
}

TEST(FormatResolution, KeepsSigns) {
    EXPECT_EQ(FormatResolution(640, 480), "640x480");
    EXPECT_EQ(FormatResolution(-1, 0), "-1x0");
}

}  // namespace
