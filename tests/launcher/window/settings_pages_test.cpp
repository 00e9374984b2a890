// The settings pages in the window: each page's picture, a toggle saved to mirebrook.ini, the
// cursor-speed slider's steps and the gamepad binding swap.
#include "host/platform/ini_file.h"
#include "launcher_window_test.h"

namespace mbtest {
namespace {

using SettingsPages = LauncherWindowTest;

// A point inside the page body of the launcher window.
const ImVec2 kPageBody(660, 420);

// The point of an integer slider (Dear ImGui's 14-pixel grab, 2-pixel padding) that gives
// `value`.
std::function<ImVec2(ImVec2, ImVec2)> SliderPoint(int value, int min, int max) {
    return [=](ImVec2 a, ImVec2 b) {
        // The grab's centre cannot reach the ends of the bar: 2 pixels of padding on both sides
        // and the 14-pixel grab are taken off the width.
        const float usable = (b.x - a.x) - 4 - 14;
        // Division is done in floating point; max must be greater than min.
        const float t = float(value - min) / float(max - min);
        // The centre starts 2 + 7 pixels from the left edge. For a bar 293 pixels wide and the
        // range 25 to 300, usable is 275, so 27 lies at a.x + 11 and 28 at a.x + 12.
        return ImVec2(a.x + 2 + 7 + t * usable, (a.y + b.y) * 0.5f);
    };
}

TEST_F(SettingsPages, EachPageShows) {
    WindowDriver driver;
    for (const char* page : {"Display", "Graphics", "Gameplay", "Cheats", "Controls", "About"}) {
        std::string name = std::string("page_") + page;
        // Picture names are lower case while the labels keep their capital: "Display" is clicked
        // as page/Display and compared as page_display. The cast keeps a negative char out of
        // tolower, where it would be undefined.
        for (char& c : name) c = char(std::tolower(uint8_t(c)));
        driver.Click(std::string("page/") + page).Wait(3).Shot(name);
    }
    driver.Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
}

// Checks the value twice: in memory right after the click, then in the file, which is loaded only
// after the run has ended.
TEST_F(SettingsPages, AToggleIsStoredAsOneAndSaved) {
    WindowDriver driver;
    driver.Click("page/Graphics")
        .Click("graphics.vivid/On")
        .Do([](mb::LauncherApp& app) { EXPECT_EQ(app.settings.Get("graphics.vivid", ""), "1"); })
        .Key(SDL_SCANCODE_S, true)
        .WaitUntil([](mb::LauncherApp& app) { return app.launcher->status() == "Settings saved."; },
                   "the save")
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    mb::IniFile saved;
    ASSERT_TRUE(saved.Load(world.layout.settings));
    EXPECT_EQ(saved.Get("graphics", "vivid"), "1");
}

// The clicked value is rounded to the nearest multiple of five: 27 is 2 from 25 and 3 from 30, so
// it gives 25, while 28 gives 30.
TEST_F(SettingsPages, CursorSpeedMovesInStepsOfFive) {
    WindowDriver driver;
    std::string at27, at28;
    driver.Click("page/Controls")
        .ClickAt("input.cursor_speed", SliderPoint(27, 25, 300))
        .Wait(2)
        .Do([&](mb::LauncherApp& app) { at27 = app.settings.Get("input.cursor_speed", ""); })
        .ClickAt("input.cursor_speed", SliderPoint(28, 25, 300))
        .Wait(2)
        .Do([&](mb::LauncherApp& app) { at28 = app.settings.Get("input.cursor_speed", ""); })
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    EXPECT_EQ(at27, "25");
    EXPECT_EQ(at28, "30");
}

// Picking X for the right click must leave the left click on A, so the two actions don't share a
// button. The section has to be scrolled into view and opened first, since the driver can only
// click items that are drawn. Nothing is saved; the settings in memory are compared.
TEST_F(SettingsPages, ABoundButtonSwapsWithTheActionThatHadIt) {
    WindowDriver driver;
    driver.Click("page/Controls")
        .ScrollTo("section/Gamepad bindings", kPageBody, 200, 560)
        .Wait(2)
        .Click("section/Gamepad bindings")
        .Wait(2)
        .ScrollTo("input.pad_enter", kPageBody, 200, 400)
        .Wait(2)
        .Click("input.pad_right_click")
        .Wait(2)
        .Click("input.pad_right_click/X")
        .Wait(2)
        .Do([](mb::LauncherApp& app) {
            EXPECT_EQ(app.settings.Get("input.pad_right_click", ""), "x");
            EXPECT_EQ(app.settings.Get("input.pad_left_click", ""), "a");
        })
        .Shot("controls_bindings")
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
}

}  // namespace
}  // namespace mbtest
