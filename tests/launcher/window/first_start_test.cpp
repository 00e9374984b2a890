// The launcher in a real window: the first start without a game.
#include <gtest/gtest.h>

#include "fixture_library.h"
#include "launcher_world.h"
#include "window_driver.h"

namespace mbtest {
namespace {

class LauncherWindow : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)";
    }
    mb::LauncherServices Services() {
        mb::LauncherServices services;
        services.library = &library;
        services.game_running = [] { return false; };
        return services;
    }
    LauncherWorld world;
    FixtureLibrary library;
};

TEST_F(LauncherWindow, FirstStartAsksForTheGameFiles) {
    WindowDriver driver;
    driver.Wait(3)
        .Shot("first_start")
        .Click("PLAY")
        .Wait(2)
        .WaitUntil(
            [](mb::LauncherApp& app) {
                return app.launcher->status() ==
                       "Import the original game first: see the Play page.";
            },
            "the play refusal");
    driver.Click("Quit");
    const mb::LauncherResult result = driver.Run(Services());
    EXPECT_TRUE(driver.failures.empty()) << ::testing::PrintToString(driver.failures);
    EXPECT_FALSE(result.play);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.game_dir, mb::InstallDir());
}

}  // namespace
}  // namespace mbtest
