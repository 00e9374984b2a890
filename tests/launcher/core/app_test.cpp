// The launcher application without a window: the installation check, the search outcomes,
// the import, the play check and saving.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixture_library.h"
#include "host/platform/ini_file.h"
#include "launcher/mb/launcher_app.h"
#include "launcher/mb/play_page.h"
#include "launcher_world.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

// The services given to the application point to library and capture this, so these members must
// outlive app. The lambdas read game_running and dirty when called, so a test can change them
// after Make.
class App : public ::testing::Test {
   protected:
    void SetUp() override { ImGui::CreateContext(); }
    // The application is destroyed first, while the ImGui context still exists.
    void TearDown() override {
        app.reset();
        ImGui::DestroyContext();
    }
    // Builds a new application on the settings file of the test world. Editions and stored
    // settings that it should find at startup have to be written before this call.
    mb::LauncherApp& Make() {
        mb::LauncherServices services;
        services.library = &library;
        services.game_running = [this] { return game_running; };
        services.save_editor.dirty_reason = [this] { return dirty; };
        app = std::make_unique<mb::LauncherApp>(world.layout.settings, std::move(services));
        app->Attach(nullptr, qrv::Fonts{}, 1);
        return *app;
    }
    // Runs the frame loop's polling until the task's outcome was collected.
    void Settle() {
        // Waits until the outcome has been collected and the task is idle again, since either
        // condition alone could hold too early. After 5000 rounds of at least 1 ms it gives up,
        // and the expectations that follow show the failure.
        for (int i = 0; i < 5000 && (app->task_kind != mb::LauncherApp::TaskKind::None ||
                                     app->task.state() != qrv::Task::Idle);
             ++i) {
            app->PollInstall();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    LauncherWorld world;
    FixtureLibrary library;
    std::unique_ptr<mb::LauncherApp> app;
    bool game_running = false;
    std::string dirty;
};

TEST_F(App, NothingImportedChecksTheDefaultEdition) {
    mb::LauncherApp& a = Make();
    // -1 means that no edition is selected.
    EXPECT_EQ(a.selected, -1);
    EXPECT_FALSE(a.check.ok);
    EXPECT_EQ(a.GameDir(), mb::InstallDir());
    const qrv::PlayCheck check = a.CheckPlay();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message, "Import the original game first: see the Play page.");
    EXPECT_EQ(check.page, 0);
}

TEST_F(App, TheStoredVersionSelectsAmongImportedEditions) {
    WritePreparedEdition(mb::InstallDirFor("gog-en"), "gog-en", 10);
    WritePreparedEdition(mb::InstallDirFor("gog-fr"), "gog-fr", 10);
    // A folder whose manifest names another release is not listed.
    WritePreparedEdition(mb::InstallDirFor("retail-en"), "gog-en", 10);
    mb::IniFile settings;
    // Names the second of the two valid editions, so picking simply the first would fail the test.
    // The language below is unknown and must fall back to original.
    settings.Set("game", "version", "gog-fr");
    settings.Set("gameplay", "language", "klingon");
    ASSERT_TRUE(settings.Save(world.layout.settings));
    mb::LauncherApp& a = Make();
    ASSERT_EQ(a.installed.size(), 2u);
    EXPECT_EQ(a.selected, 1);
    EXPECT_EQ(a.check.version_id, "gog-fr");
    EXPECT_EQ(a.settings.Get("gameplay.language", ""), "original");
    // retail-en is not among the listed editions. The selection falls back to index 0, yet the
    // stored wish is kept and not overwritten.
    a.settings.Set("game.version", "retail-en");
    a.Recheck();
    EXPECT_EQ(a.selected, 0);
    EXPECT_EQ(a.settings.Get("game.version", ""), "retail-en");
}

TEST_F(App, PlayCheckOrder) {
    WritePreparedEdition(mb::InstallDirFor("gog-en"), "gog-en", 10);
    mb::LauncherApp& a = Make();
    EXPECT_TRUE(a.CheckPlay().ok);
    dirty = "Apply or discard the changes first.";
    EXPECT_EQ(a.CheckPlay().page, 5);
    EXPECT_EQ(a.CheckPlay().message, dirty);
    // dirty is still set here, so the message shows that a running game is reported ahead of
    // unsaved changes.
    game_running = true;
    EXPECT_EQ(a.CheckPlay().message, "The game is running already.");
}

TEST_F(App, SaveClearsThePathAndNamesTheEditionInUse) {
    WritePreparedEdition(mb::InstallDirFor("gog-en"), "gog-en", 10);
    mb::LauncherApp& a = Make();
    a.settings.Set("game.path", "/old/place");
    ASSERT_TRUE(a.Save());
    mb::IniFile saved;
    ASSERT_TRUE(saved.Load(world.layout.settings));
    // Get returns the fallback for an empty value too, so the Has check below is needed to tell an
    // emptied key from a missing one.
    EXPECT_EQ(saved.Get("game", "path", "unset"), "unset");  // stored empty
    EXPECT_TRUE(saved.Has("game", "path"));
    EXPECT_EQ(saved.Get("game", "version"), "gog-en");
}

// None of the cases contains a ready installation. Each must end in a refusal whose title depends
// on the mix of states found, and the search result must be dropped.
TEST_F(App, SearchOutcomesAndTheirRefusals) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> installs;  // folder, state
        const char* title;
    } cases[] = {
        {"nothing", {}, "The selection cannot be imported"},
        {"demos", {{"d1", "demo"}, {"d2", "demo"}}, "Demos are not supported"},
        {"incomplete", {{"i", "incomplete"}}, "The game files are incomplete"},
        {"mixed", {{"d", "demo"}, {"i", "incomplete"}}, "No installation can be imported"},
    };
    for (const Case& c : cases) {
        const fs::path searched = world.sources / c.name;
        // Needed for the first case, which installs nothing: the folder is searched empty, not
        // missing.
        fs::create_directories(searched);
        for (const auto& [folder, state] : c.installs)
            WriteFixtureInstallation(searched / folder, "gog-en", state);
        mb::LauncherApp& a = Make();
        a.StartSearch(searched.string());
        Settle();
        EXPECT_EQ(a.refusal_title, c.title) << c.name;
        EXPECT_EQ(a.refusal_text.rfind("Selected: " + searched.string() + "\n", 0), 0u) << c.name;
        EXPECT_FALSE(a.search_result) << c.name;
        // Drops the application of this case, so that the next one starts without an older one
        // alive.
        app.reset();
    }
}

TEST_F(App, OneReadyInstallationImportsAtOnceAndIsSelected) {
    WriteFixtureInstallation(world.sources / "mb", "gog-fr");
    // The incomplete neighbour must neither open the chooser nor block the import of the one ready
    // installation.
    WriteFixtureInstallation(world.sources / "broken", "gog-en", "incomplete");
    mb::LauncherApp& a = Make();
    a.StartSearch(world.sources.string());
    Settle();
    EXPECT_FALSE(a.chooser.open);
    EXPECT_TRUE(a.check.ok);
    EXPECT_EQ(a.check.version_id, "gog-fr");
    EXPECT_EQ(a.notice_title, "Successfully imported Mirebrook (GOG, French) v1.2");
    // The folder that was searched is remembered, not the mb subfolder in which the game was
    // found.
    EXPECT_EQ(a.settings.Get("game.source", ""), world.sources.string());
    // Importing the same edition again is a reinstall.
    a.StartSearch(world.sources.string());
    Settle();
    EXPECT_EQ(a.notice_title, "Successfully reinstalled Mirebrook (GOG, French) v1.2");
    EXPECT_EQ(a.notice_text, "Your saves and settings were kept.");
}

TEST_F(App, AFailedImportKeepsTheSettings) {
    WriteFixtureInstallation(world.sources / "mb", "gog-en");
    // Makes the library refuse the import, so the search succeeds and the failure comes only in
    // the second step.
    library.import_failure = "The game is running. Close it before importing.";
    mb::LauncherApp& a = Make();
    a.settings.Set("game.version", "gog-fr");
    a.StartSearch(world.sources.string());
    Settle();
    EXPECT_EQ(a.refusal_title, "Import failed");
    // Both settings must keep their earlier values: the version set above, and a source that was
    // never set.
    EXPECT_EQ(a.settings.Get("game.version", ""), "gog-fr");
    EXPECT_EQ(a.settings.Get("game.source", ""), "");
    EXPECT_NE(a.launcher->status().find("Import failed: "), std::string::npos);
}

TEST_F(App, ANotReadyCandidateIsRefusedWithoutStartingTheTask) {
    mb::LauncherApp& a = Make();
    mb::games::Candidate c;
    c.state = mb::games::CandidateState::Incomplete;
    // The refusal comes straight from this call, so no Settle is needed. The idle task and the
    // count of 0 imports show that the library was not reached.
    a.StartImport(c);
    EXPECT_EQ(a.refusal_title, "The source cannot be imported");
    EXPECT_EQ(a.refusal_text, "It is not a supported Mirebrook installation");
    EXPECT_EQ(a.task.state(), qrv::Task::Idle);
    EXPECT_EQ(library.imports, 0);
}

// Sizes are divided by 1024 per unit: 1536 bytes give 1.5 KB, while 1023 stay in B. GB is the
// largest unit, so 2 << 40 is shown as 2048.0 GB.
TEST(PlayPage, SizesAndManifestNumbers) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0.0 B"},
                 {1023, "1023.0 B"},
                 {1536, "1.5 KB"},
                 {5LL << 30, "5.0 GB"},
                 {2LL << 40, "2048.0 GB"}};
    for (const Case& c : cases) EXPECT_EQ(mb::SizeText(c.bytes), c.text);
    // Leading blanks and text after the number are ignored.
    EXPECT_EQ(mb::ManifestBytes("  1536 bytes"), 1536);
    EXPECT_EQ(mb::ManifestBytes("-5"), -5);
    EXPECT_EQ(mb::ManifestBytes("lots"), 0);
    // A number too large for 64 bits gives 0, like text without a number, and is not cut to the
    // largest value.
    EXPECT_EQ(mb::ManifestBytes("99999999999999999999999"), 0);
}

}  // namespace
}  // namespace mbtest
