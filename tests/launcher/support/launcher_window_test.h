// The fixture of the window tests: a private layout, the stand-in game library and the
// services the launcher is run with.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixture_library.h"
#include "host/platform/layout.h"
#include "launcher_world.h"
#include "window_driver.h"

namespace mbtest {

class LauncherWindowTest : public ::testing::Test {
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
    // Holds every import before its first file until Release (or its cancel).
    void HoldImports() {
        library.before_copy = [this](const std::function<bool()>& cancelled) {
            while (!released_ && !cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    void Release() { released_ = true; }
    void ExpectClean(const WindowDriver& driver) {
        EXPECT_TRUE(driver.failures.empty()) << ::testing::PrintToString(driver.failures);
    }

    LauncherWorld world;
    FixtureLibrary library;

   private:
    std::atomic<bool> released_{false};
};

}  // namespace mbtest
