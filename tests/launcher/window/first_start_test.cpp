// The launcher in a real window: the first start without a game, keys and closing.
#include <cstdlib>

#include "launcher/qrv/keys.h"
#include "launcher_window_test.h"

namespace mbtest {
namespace {

using FirstStart = LauncherWindowTest;

// The chained calls only queue steps; Run plays them later, so the lambdas and the expectations
// inside them execute during Run. PLAY without a game must answer with a status text and leave the
// window open for the steps that follow.
TEST_F(FirstStart, AsksForTheGameFilesAndRefusesToPlay) {
    WindowDriver driver;
    driver.Wait(3)
        .Shot("first_start")
        .Click("PLAY")
        .WaitUntil(
            [](mb::LauncherApp& app) {
                return app.launcher->status() ==
                       "Import the original game first: see the Play page.";
            },
            "the play refusal");
    // Return starts a ready game, so the refusal has to hold for the key as well as for the
    // button. The three frames give a wrongly accepted start time to show up in starting_game.
    driver.Key(SDL_SCANCODE_RETURN).Wait(3).Do([](mb::LauncherApp& app) {
        EXPECT_FALSE(app.starting_game);
    });
    driver.Click("Quit");
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    EXPECT_FALSE(result.play);
    EXPECT_FALSE(result.failed);
    // With no release selected, the result names the plain install folder and not one made by
    // InstallDirFor.
    EXPECT_EQ(result.game_dir, mb::InstallDir());
}

TEST_F(FirstStart, EscapeLeavesTheLauncherOpenAndTheCloseButtonClosesIt) {
    WindowDriver driver;
    int frames_after_escape = 0;
    // The variable is a flag, not a frame count. It is set ten frames after Escape, so it stays 0
    // if the key has ended the run before this step is reached.
    driver.Key(SDL_SCANCODE_ESCAPE).Wait(10).Do([&](mb::LauncherApp&) { frames_after_escape = 1; });
    driver.Close();
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    EXPECT_EQ(frames_after_escape, 1) << "Escape closed the launcher";
    EXPECT_FALSE(result.play);
}

TEST_F(FirstStart, CtrlSSavesTheSettingsFile) {
    WindowDriver driver;
    driver.Wait(2)
        .Key(SDL_SCANCODE_S, true)
        .WaitUntil([](mb::LauncherApp& app) { return app.launcher->status() == "Settings saved."; },
                   "the save confirmation");
    // Quit is queued behind the wait for the confirmation, so the file read after Run is the one
    // Ctrl+S produced a message for.
    driver.Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    const std::string text = world.ReadSettings();
    // Looks just for the heading comment, which keeps the test independent of the settings that
    // are written below it.
    EXPECT_NE(text.find("; Mirebrook Ravudiduze settings"), std::string::npos) << text;
}

TEST_F(FirstStart, AnUnreadableSettingsFileIsKeptAndNotOverwritten) {
    // A folder where the settings file should be: it exists but cannot be read as a file.
    std::filesystem::create_directories(world.layout.settings / "keep");
    WindowDriver driver;
    driver.Wait(2)
        .Do([](mb::LauncherApp& app) {
            EXPECT_EQ(app.launcher->status(),
                      "The settings file could not be read. It is kept as it is and will not be "
                      "overwritten.");
        })
        .Key(SDL_SCANCODE_S, true)
        .WaitUntil(
            [](mb::LauncherApp& app) {
                return app.launcher->status() == "Could not save the settings.";
            },
            "the save failure");
    // The failed save does not hold the launcher open: Quit must still work afterwards.
    driver.Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    EXPECT_TRUE(std::filesystem::is_directory(world.layout.settings / "keep"));
}

}  // namespace
}  // namespace mbtest

namespace mbtest {
namespace {

TEST_F(FirstStart, UnappliedSaveEditorChangesHoldTheQuitButNotTheCloseButton) {
    mb::LauncherServices services = Services();
    // The callback has to be in place before Run, which takes the services by value. A non-empty
    // reason is what holds the Quit here.
    services.save_editor.dirty_reason = [] { return std::string("Apply or discard your edits."); };
    WindowDriver driver;
    driver.Wait(2)
        .Click("Quit")
        .Wait(3)
        .Do([](mb::LauncherApp& app) {
            EXPECT_EQ(app.launcher->status(), "Apply or discard your edits.");
            EXPECT_EQ(app.launcher->page(), 5);
        })
        .Close();
    // The script ends with the close request, so the run finishes although the edits are still
    // neither applied nor discarded.
    const mb::LauncherResult result = driver.Run(std::move(services));
    ExpectClean(driver);
    EXPECT_FALSE(result.play);
}

}  // namespace
}  // namespace mbtest
