// Searching for and importing a fixture installation from the Play page: through the built-in
// browser, through a desktop chooser program, and with several installations to choose from.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "launcher_window_test.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

// Keeps the process environment intact around tests that choose a file chooser or put their own
// program on PATH.
class Import : public LauncherWindowTest {
   protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // Building a std::string from a null pointer is undefined, so an unset PATH is stored as
        // an empty string.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // Undoes the environment changes even when a test stopped at a failed assertion. Release is
    // called here too because CancellingTheImportChangesNothing holds imports and never releases
    // them itself.
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("MIREBROOK_FILE_CHOOSER");
        Release();
    }
    // A "zenity" that answers with `answer` and logs its arguments.
    void FakeZenity(const fs::path& answer) {
        const fs::path bin = world.root / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "zenity";
        // The shell's printf repeats its format for each argument, so zenity.args gets one
        // argument per line. The unnamed stream is closed at the end of this statement, so the
        // script is complete on disk before anything runs it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '"
                              << (world.root / "zenity.args").string() << "'\necho '"
                              << answer.string() << "'\n";
        // Without the execute bit the script would not be runnable as a program found on PATH.
        chmod(script.c_str(), 0755);
        // The folder goes in front of the old PATH, so this script is found before a zenity
        // installed on the machine, while other programs stay reachable.
        setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    }
    // Requires both a passed game check and no task at work, so the steps that follow don't act on
    // a launcher that is still importing.
    static bool Ready(mb::LauncherApp& app) {
        return app.check.ok && app.task_kind == mb::LauncherApp::TaskKind::None;
    }

   private:
    std::string saved_path_;
};

TEST_F(Import, BuiltInBrowserSearchShowsProgressAndEndsReady) {
    // Set before Run so that the Import button opens the launcher's own browser; TearDown removes
    // the variable again.
    setenv("MIREBROOK_FILE_CHOOSER", "builtin", 1);
    WriteFixtureInstallation(world.sources / "Mirebrook", "gog-en");
    // Holding the import keeps it in the Running state for as long as the script needs to take the
    // progress picture. The Do step further down lets it go on.
    HoldImports();
    WindowDriver driver;
    driver.Wait(2)
        .Click("Import Game File or Folder...")
        .Wait(2)
        .Click("Import Game Folder")
        .WaitUntil([](mb::LauncherApp& app) { return app.folder_browser.open; }, "the browser")
        .Click("place/Home")
        .Wait(2)
        .Click("entry/Games/")
        .Wait(3)
        .Shot("folder_browser")
        .Click("Choose this folder")
        .WaitUntil(
            [](mb::LauncherApp& app) {
                // The task kind alone would not show that the work has begun, so the state is
                // checked with it.
                return app.task_kind == mb::LauncherApp::TaskKind::Import &&
                       app.task.state() == qrv::Task::Running;
            },
            "the import to start")
        .Wait(3)
        .Shot("import_progress")
        .Do([this](mb::LauncherApp&) { Release(); })
        .WaitUntil(Ready, "the imported game")
        .Wait(2)
        .Shot("play_imported")
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    EXPECT_EQ(library.imports, 1);
    // The game lands in the folder named after the recognised release, not after the source folder
    // "Mirebrook".
    EXPECT_TRUE(fs::is_regular_file(mb::InstallDirFor("gog-en") / "MB.EXE"));
}

// MIREBROOK_FILE_CHOOSER stays unset, so the request goes to the fake zenity, which answers at
// once with the folder above the installation.
TEST_F(Import, DesktopChooserAnswerStartsTheSearch) {
    WriteFixtureInstallation(world.sources / "Mirebrook", "gog-en");
    FakeZenity(world.sources);
    WindowDriver driver;
    // Filled by reference during Run, because the app's settings are reachable only from inside a
    // step.
    std::string source;
    driver.Wait(2)
        .Click("Import Game File or Folder...")
        .Wait(2)
        .Click("Import Game Folder")
        .WaitUntil(Ready, "the imported game")
        .Do([&](mb::LauncherApp& app) { source = app.settings.Get("game.source", ""); })
        .Click("PLAY");
    const mb::LauncherResult result = driver.Run(Services());
    ExpectClean(driver);
    // The stored source is the folder the chooser returned, not the "Mirebrook" folder below it
    // where the search found the game.
    EXPECT_EQ(source, world.sources.string());
    EXPECT_TRUE(result.play);
    std::ifstream args(world.root / "zenity.args");
    std::string first;
    // The first line is the first argument, which shows that the script really ran and was asked
    // for a file dialog.
    std::getline(args, first);
    EXPECT_EQ(first, "--file-selection");
}

// Four fixtures are written and three are listed: English, French and Broken. With more than one
// entry the launcher must ask instead of importing one by itself.
TEST_F(Import, SeveralInstallationsOpenTheChooser) {
    setenv("MIREBROOK_FILE_CHOOSER", "builtin", 1);
    WriteFixtureInstallation(world.sources / "English", "gog-en");
    WriteFixtureInstallation(world.sources / "French", "gog-fr");
    WriteFixtureInstallation(world.sources / "Demo", "gog-en", "demo");
    WriteFixtureInstallation(world.sources / "Broken", "gog-en", "incomplete");
    WindowDriver driver;
    driver.Wait(2)
        .Click("Import Game File or Folder...")
        .Wait(2)
        .Click("Import Game Folder")
        .Click("place/Home")
        .Wait(2)
        .Click("entry/Games/")
        .Wait(2)
        .Click("Choose this folder")
        .WaitUntil([](mb::LauncherApp& app) { return app.chooser.open; }, "the chooser")
        .Wait(3)
        .Do([](mb::LauncherApp& app) {
            // Demos are never offered; the incomplete one is listed but cannot be chosen.
            EXPECT_EQ(app.chooser.entries.size(), 3u);
            // The candidate list behind the chooser has to agree with the rows shown, 3 and 3,
            // with the demo left out of both.
            EXPECT_EQ(app.candidates.size(), 3u);
        })
        .Shot("install_chooser")
        .Click("row/Mirebrook (GOG, French) v1.2/French", true)
        .WaitUntil(Ready, "the imported game")
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    // One import and no gog-en folder show that the double-clicked French row was taken and
    // nothing else was copied along with it.
    EXPECT_EQ(library.imports, 1);
    EXPECT_TRUE(fs::is_directory(mb::InstallDirFor("gog-fr")));
    EXPECT_FALSE(fs::exists(mb::InstallDirFor("gog-en")));
}

TEST_F(Import, CancellingTheImportChangesNothing) {
    setenv("MIREBROOK_FILE_CHOOSER", "builtin", 1);
    WriteFixtureInstallation(world.sources / "Mirebrook", "gog-en");
    // The import must not finish before the Cancel click arrives, or there would be nothing left
    // to cancel.
    HoldImports();
    WindowDriver driver;
    driver.Wait(2)
        .Click("Import Game File or Folder...")
        .Wait(2)
        .Click("Import Game Folder")
        .Click("place/Home")
        .Wait(2)
        .Click("entry/Games/")
        .Wait(2)
        .Click("Choose this folder")
        .WaitUntil(
            [](mb::LauncherApp& app) { return app.task_kind == mb::LauncherApp::TaskKind::Import; },
            "the import to start")
        .Wait(2)
        .Click("task/Cancel")
        .WaitUntil(
            [](mb::LauncherApp& app) { return app.task_kind == mb::LauncherApp::TaskKind::None; },
            "the import to end")
        .Do([](mb::LauncherApp& app) {
            EXPECT_EQ(app.notice_title, "Import cancelled");
            EXPECT_EQ(app.notice_text, "Import cancelled. Nothing was changed.");
            EXPECT_FALSE(app.check.ok);
            // The version must not be recorded for an import that was given up; the empty default
            // stands for a missing entry.
            EXPECT_EQ(app.settings.Get("game.version", ""), "");
        })
        .Click("Quit");
    driver.Run(Services());
    ExpectClean(driver);
    EXPECT_FALSE(fs::exists(mb::InstallDirFor("gog-en")));
}

}  // namespace
}  // namespace mbtest
