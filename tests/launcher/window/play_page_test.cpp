// The Play page with a prepared fixture game: starting it, the automatic play, the release
// choice.
#include <cstdlib>

#include "host/platform/ini_file.h"
#include "launcher_window_test.h"

namespace mbtest {
namespace {

// Puts a prepared gog-en edition on disk before the test body runs, so the launcher finds a
// playable game from its first frame and no import is needed.
class ReadyGame : public LauncherWindowTest {
   protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        WritePreparedEdition(mb::InstallDirFor("gog-en"), "gog-en", 1536);
    }
};

// The script has no Quit step: accepting Return must end the run by itself, with play set in the
// result.
TEST_F(ReadyGame, ShowsTheGameAndStartsItWithEnter) {
    WindowDriver driver;
    driver.Wait(3)
        .Shot("play_ready")
        .Key(SDL_SCANCODE_RETURN)
        .WaitUntil([](mb::LauncherApp& app) { return app.starting_game; }, "the game start", 30);
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    EXPECT_TRUE(result.play);
    EXPECT_EQ(result.game_dir, mb::InstallDirFor("gog-en"));
    // No settings file was written beforehand, so this is the default: detailed logging is on
    // until the setting turns it off.
    EXPECT_TRUE(result.detailed_logging);
    mb::IniFile saved;
    ASSERT_TRUE(saved.Load(world.layout.settings));
    EXPECT_EQ(saved.Get("game", "version"), "gog-en");
    // Has tells an entry stored with an empty value from one that is missing, which the comparison
    // with "" below could not do alone.
    EXPECT_TRUE(saved.Has("game", "path"));
    EXPECT_EQ(saved.Get("game", "path"), "");
}

TEST_F(ReadyGame, AutoplayClosesIntoTheGame) {
    setenv("QRV_LAUNCHER_AUTOPLAY", "5", 1);
    WindowDriver driver;
    // The check never holds, so the script cannot end the run; the launcher has to close on its
    // own within the 200 frames. This step never completes, and the test judges the result alone,
    // without ExpectClean.
    driver.WaitUntil([](mb::LauncherApp&) { return false; }, "the launcher to close", 200);
    const mb::LauncherResult result = driver.Run(Services());
    // Cleared before the expectations so that later tests in this process don't start a game by
    // themselves.
    unsetenv("QRV_LAUNCHER_AUTOPLAY");
    EXPECT_TRUE(result.play);
    EXPECT_EQ(result.game_dir, mb::InstallDirFor("gog-en"));
}

// The file is saved before Run because the setting has to be there when the launcher loads it. The
// result carries the logging choice even when the user quits without playing.
TEST_F(ReadyGame, DetailedLoggingFollowsTheSetting) {
    mb::IniFile settings;
    settings.Set("logging", "detailed", "0");
    ASSERT_TRUE(settings.Save(world.layout.settings));
    WindowDriver driver;
    driver.Wait(2).Click("Quit");
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    EXPECT_FALSE(result.play);
    EXPECT_FALSE(result.detailed_logging);
}

// Two editions are ready, so the folder in the result depends on the choice made in the list.
// Waiting for the check to report gog-fr before PLAY keeps the start from using the earlier
// selection.
TEST_F(ReadyGame, ChoosingAnotherReleaseSelectsItsFolder) {
    WritePreparedEdition(mb::InstallDirFor("gog-fr"), "gog-fr", 2048);
    WindowDriver driver;
    driver.Wait(2)
        .Click("##game_version")
        .Wait(2)
        .Click("Mirebrook (GOG, French) v1.2")
        .WaitUntil([](mb::LauncherApp& app) { return app.check.version_id == "gog-fr"; },
                   "the French release")
        .Click("PLAY")
        .WaitUntil([](mb::LauncherApp& app) { return app.starting_game; }, "the game start", 30);
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    EXPECT_TRUE(result.play);
    EXPECT_EQ(result.game_dir, mb::InstallDirFor("gog-fr"));
}

}  // namespace
}  // namespace mbtest
