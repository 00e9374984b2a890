// The Save Editor page in the launcher's real window, over slots the tests build: choosing a
// slot and a party member, an edit applied after its confirmation, a restore of the backup the
// apply made, and an import through the desktop chooser.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "launcher_window_test.h"
#include "saves/editor_slot.h"
#include "saves/fixtures.h"
#include "saves/game_info.h"
#include "saves/backup.h"
#include "saves/platform_seam.h"
#include "saves/slots.h"

namespace mbtest {
namespace {

namespace fs = std::filesystem;
using mb::save::testing::GameInfoShape;
using mb::save::testing::MakeSlot;
using mb::save::testing::ReadFile;
using mb::save::testing::WriteSlot;

// A point inside the page body of the launcher window.
const ImVec2 kPageBody(660, 420);
// The pictures are kept beside the save tests (the driver names them from the launcher's).
const std::string kShots = "../../saves/expected/";

// Runs the launcher over two slots, with hooks that replace the search for a running game and
// collect the log lines. A WindowDriver queues its steps first and performs them in Run, so files
// the page needs must exist before that call. Results are then checked on disk as well as in the
// window.
class SaveEditorWindow : public LauncherWindowTest {
   protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // The base class may skip the test, and a return from its SetUp does not end this one, so
        // the slots are built after asking.
        if (IsSkipped()) return;
        GameInfoShape first;
        // The second member starts with Strength 4, unlike the usual 5, so two presses of the plus
        // button must give 6 and a mix-up of members would show.
        first.members[1].attr[0] = 4;
        WriteSlot(SlotDir(0), MakeSlot(first, "Mill road"));
        GameInfoShape third;
        third.floor = 2;
        WriteSlot(SlotDir(2), MakeSlot(third, "Before the bridge"));
        // Kept so that FakeZenity can put its folder in front of the original value and TearDown
        // can put that value back.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

    // Counts from zero, while the page counts from one: index 2 is the folder game02 and appears
    // as "Slot 3".
    fs::path SlotDir(int i) const {
        return mb::save::SlotRoot(mb::SavesDirFor("gog-en")) / mb::save::SlotFolderName(i);
    }
    // The hooks refer to the fixture through this, so they read running and fill log as they stand
    // at the time of the call. A test may start the window twice and calls this for each start;
    // the log lines then collect in the same list.
    mb::LauncherServices EditorServices() {
        mb::LauncherServices services = Services();
        mb::SaveEditorSetup setup;
        setup.game_running = [this] { return running; };
        setup.log = [this](const std::string& line) { log.push_back(line); };
        setup.known_releases = [] {
            return std::vector<mb::SaveEditorRelease>{
                {"gog-en", "Mirebrook (GOG, English) v1.2", true, mb::save::kProvenExeSha256}};
        };
        services.save_editor = mb::MakeSaveEditorSlot(setup);
        return services;
    }
    // A "zenity" that answers every folder question with `answer`.
    void FakeZenity(const fs::path& answer) {
        // A lookup through PATH finds this folder first. The original value follows it, so other
        // commands are still found.
        const fs::path bin = world.root / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "zenity";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before it is made executable. The answer stands in single quotes, so
        // spaces in the path are fine but a single quote would break the script.
        std::ofstream(script) << "#!/bin/sh\necho '" << answer.string() << "'\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    }
    // The text is captured by value because the check runs later, during Run, when the caller's
    // string may be gone.
    static WindowDriver::Check StatusIs(const std::string& text) {
        return [text](mb::LauncherApp& app) { return app.launcher->status() == text; };
    }
    // Reads the file again instead of asking the page, so it shows what was really saved. It works
    // on a backup folder too. A file that cannot be parsed gives -1, which no valid level can
    // equal.
    static int SavedStrength(const fs::path& slot, int member) {
        std::string error;
        auto info = mb::save::GameInfo::Parse(ReadFile(slot / "gameinfo.sav"), &error);
        return info ? info->AttributeLevel(member, mb::save::Attribute(0)) : -1;
    }

    bool running = false;
    std::vector<std::string> log;

   private:
    std::string saved_path_;
};

TEST_F(SaveEditorWindow, EditApplyAndRestore) {
    const auto original = ReadFile(SlotDir(0) / "gameinfo.sav");
    WindowDriver edit;
    // The page goes to slot 3 and back before the edit, so a selection left over from the first
    // switch would put the change in the wrong slot. The member picked afterwards is the one with
    // index 1.
    edit.Click("page/Save Editor")
        .Wait(3)
        .Shot(kShots + "save_editor_page")
        .Click("##save_editor_slot")
        .Wait(2)
        .Click("##save_editor_slot/Slot 3  \u00B7  Before the bridge")
        .Wait(2)
        .Click("##save_editor_slot")
        .Wait(2)
        .Click("##save_editor_slot/Slot 1  \u00B7  Mill road")
        .Wait(2)
        .Click("##save_editor_member")
        .Wait(2)
        .Click("##save_editor_member/Brannoc")
        .Wait(2)
        .ScrollTo("Strength/+", kPageBody, 200, 600)
        .Wait(2)
        .Click("Strength/+")
        .Wait(30)  // past the double-click time: two separate presses
        .Click("Strength/+")
        .Wait(2)
        .Do([](mb::LauncherApp& app) { EXPECT_FALSE(app.SaveEditorDirtyReason().empty()); })
        .ScrollTo("Apply Changes...", kPageBody, 150, 600)
        .Wait(2)
        .Click("Apply Changes...")
        .Wait(3)
        .Shot(kShots + "save_editor_apply")
        .Click("Apply Changes")
        .WaitUntil(StatusIs("Changes applied. The slot was backed up first."), "the apply")
        .Do([this](mb::LauncherApp& app) {
            // The status line alone is not enough: the page must have no pending edits left, and
            // the file must hold 4 + 2 = 6 at this moment, not just after the launcher closes.
            EXPECT_TRUE(app.SaveEditorDirtyReason().empty());
            EXPECT_EQ(SavedStrength(SlotDir(0), 1), 6);
        })
        .Wait(2)
        .Click("Restore Backup...")
        .Wait(3)
        .Shot(kShots + "save_editor_restore")
        .Key(SDL_SCANCODE_ESCAPE)  // closes the dialog, not the launcher
        .Wait(3)
        .Do([](mb::LauncherApp& app) {
            // Escape has to be used up by the dialog. No popup may be left at any level, and the
            // launcher must still show the same page.
            EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId |
                                                         ImGuiPopupFlags_AnyPopupLevel));
            EXPECT_EQ(app.launcher->page(), int(mb::PageId::SaveEditor));
        })
        .Click("Quit");
    edit.Run(EditorServices());
    ExpectClean(edit);
    // Opening the restore dialog and leaving it with Escape must not have restored anything, so
    // the edited value is still there and the apply's backup is the single one.
    EXPECT_EQ(SavedStrength(SlotDir(0), 1), 6);
    const fs::path backups = world.layout.user / "backups" / "saves" / "gog-en" / "game00";
    auto listed = mb::save::ListSlotBackups(backups);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, "edit");
    bool logged = false;
    // The log line must name the very folder that the backup list reports, so a user can find the
    // backup from the log.
    for (const std::string& line : log)
        logged = logged || line == "save editor: gog-en/game00 backed up to " +
                                       mb::save::PathText(listed[0].folder);
    EXPECT_TRUE(logged);

    // The next start restores that backup: the slot is back to its first bytes, and the slot
    // as it was before the restore is the newest backup.
    WindowDriver restore;
    // This driver can be built only after the first run, because the label of the backup contains
    // the time it was made. The "edit" reason appears there as "Before an edit".
    restore.Click("page/Save Editor")
        .Wait(3)
        .ScrollTo("Restore Backup...", kPageBody, 150, 600)
        .Wait(2)
        .Click("Restore Backup...")
        .Wait(3)
        .Click("##backups/" + listed[0].when() + "  \u00B7  Before an edit")
        .Wait(2)
        .Click("Restore")
        .WaitUntil(StatusIs("Backup restored. The slot was backed up first."), "the restore")
        .Wait(2)
        .Click("Quit");
    restore.Run(EditorServices());
    ExpectClean(restore);
    EXPECT_EQ(ReadFile(SlotDir(0) / "gameinfo.sav"), original);
    // The newest backup comes first. It was made by the restore and holds the slot as it was just
    // before, with Strength 6, so the restore can be undone as well.
    listed = mb::save::ListSlotBackups(backups);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].reason, "restore");
    EXPECT_EQ(SavedStrength(listed[0].folder, 1), 6);
}

TEST_F(SaveEditorWindow, ASwitchWithUnappliedEditsWaitsForTheAnswer) {
    const auto original = ReadFile(SlotDir(0) / "gameinfo.sav");
    WindowDriver driver;
    // The switch is tried twice with the same pending edit: Cancel must keep edit and slot, and
    // Discard Changes must drop the edit. The second try also shows that a cancelled question is
    // asked again.
    driver.Click("page/Save Editor")
        .Wait(3)
        .ScrollTo("Strength/-", kPageBody, 200, 600)
        .Wait(2)
        .Click("Strength/-")
        .Wait(2)
        .ScrollTo("##save_editor_slot", kPageBody, 250, 600)
        .Wait(2)
        .Click("##save_editor_slot")
        .Wait(2)
        .Click("##save_editor_slot/Slot 3  \u00B7  Before the bridge")
        .Wait(3)
        .Shot(kShots + "save_editor_switch")
        .Click("Cancel")
        .Wait(3)
        .Do([](mb::LauncherApp& app) {
            // The edit and the slot stay.
            EXPECT_FALSE(app.SaveEditorDirtyReason().empty());
        })
        .Click("##save_editor_slot")
        .Wait(2)
        .Click("##save_editor_slot/Slot 3  \u00B7  Before the bridge")
        .Wait(3)
        .Click("Discard Changes")
        .WaitUntil(StatusIs("Changes discarded."), "the discard")
        .Wait(2)
        .Do([](mb::LauncherApp& app) { EXPECT_TRUE(app.SaveEditorDirtyReason().empty()); })
        .Click("Quit");
    driver.Run(EditorServices());
    ExpectClean(driver);
    // The edit lived in memory alone, so discarding it leaves the file as it was and makes no
    // backup.
    EXPECT_EQ(ReadFile(SlotDir(0) / "gameinfo.sav"), original);
    EXPECT_TRUE(mb::save::ListSlotBackups(world.layout.user / "backups" / "saves" / "gog-en" /
                                          "game00")
                    .empty());
}

TEST_F(SaveEditorWindow, WhileTheGameRunsNothingCanBeChanged) {
    // Set before Run, so the page sees a running game from its first frame.
    running = true;
    const auto original = ReadFile(SlotDir(0) / "gameinfo.sav");
    WindowDriver driver;
    // The buttons are pressed although the page should refuse them: the plus button must not
    // create a pending edit, and the restore button must not open its dialog.
    driver.Click("page/Save Editor")
        .Wait(3)
        .Shot(kShots + "save_editor_running")
        .ScrollTo("Strength/+", kPageBody, 200, 600)
        .Wait(2)
        .Click("Strength/+")
        .Wait(3)
        .Do([](mb::LauncherApp& app) { EXPECT_TRUE(app.SaveEditorDirtyReason().empty()); })
        .ScrollTo("Restore Backup...", kPageBody, 150, 600)
        .Wait(2)
        .Click("Restore Backup...")
        .Wait(3)
        .Do([](mb::LauncherApp&) {
            EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId |
                                                         ImGuiPopupFlags_AnyPopupLevel));
        })
        .Click("Quit");
    driver.Run(EditorServices());
    ExpectClean(driver);
    EXPECT_EQ(ReadFile(SlotDir(0) / "gameinfo.sav"), original);
}

TEST_F(SaveEditorWindow, ASaveFromAnotherVersionIsConverted) {
    GameInfoShape old;
    old.revision = mb::save::V1_3;
    // Replaces the slot from SetUp with the same party in revision 1.3, so the page has something
    // to convert.
    WriteSlot(SlotDir(0), MakeSlot(old, "Mill road"));
    WindowDriver driver;
    driver.Click("page/Save Editor")
        .Wait(3)
        .ScrollTo("Convert to 1.05", kPageBody, 200, 600)
        .Wait(2)
        .Shot(kShots + "save_editor_revision")
        .Click("Convert to 1.05")
        .WaitUntil(StatusIs("Save converted to version 1.05. The slot was backed up first."),
                   "the conversion")
        .Wait(2)
        .Click("Quit");
    driver.Run(EditorServices());
    ExpectClean(driver);
    EXPECT_EQ(mb::save::RevisionOf(ReadFile(SlotDir(0) / "gameinfo.sav")), mb::save::V1_05);
    auto listed = mb::save::ListSlotBackups(world.layout.user / "backups" / "saves" / "gog-en" /
                                            "game00");
    // The conversion goes through the same backup step as an edit, under a reason of its own.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, "convert");
}

TEST_F(SaveEditorWindow, ImportFromAnotherInstallationThroughTheDesktopChooser) {
    // This folder belongs to another installation, outside the saves of gog-en. Its two slots have
    // different revisions, so taking the wrong one would show in the checks below.
    const fs::path other = world.sources / "OLDGAME" / "SAVEGAME";
    GameInfoShape old;
    old.revision = mb::save::V1_3;
    WriteSlot(other / "game03", MakeSlot(old, "Old bridge"));
    WriteSlot(other / "game07", MakeSlot({}, "Old tower"));
    // The chooser answers with the save root itself, not with a single slot, so the import has to
    // find the slots inside it.
    FakeZenity(other);
    WindowDriver driver;
    driver.Click("page/Save Editor")
        .Wait(3)
        .Click("Import Save...")
        .Wait(4)
        .Shot(kShots + "save_editor_import")
        .Click("Import")
        .WaitUntil(StatusIs("Save imported. The slot it replaced was backed up first."),
                   "the import")
        .Wait(3)
        .Click("Quit");
    driver.Run(EditorServices());
    ExpectClean(driver);
    // The first save found goes into its own slot number, converted to 1.05; the source stays.
    ASSERT_TRUE(fs::is_regular_file(SlotDir(3) / "gameinfo.sav"));
    // The source was 1.3, so a plain copy would fail here. SetUp fills slots 0 and 2 alone, which
    // means that slot 3 comes entirely from the import.
    EXPECT_EQ(mb::save::RevisionOf(ReadFile(SlotDir(3) / "gameinfo.sav")), mb::save::V1_05);
    EXPECT_EQ(mb::save::RevisionOf(ReadFile(other / "game03" / "gameinfo.sav")), mb::save::V1_3);
    bool logged = false;
    // Just the start of the line is compared, since the rest depends on where the source folder
    // is.
    for (const std::string& line : log)
        logged = logged || line.find("save editor: gog-en/game03 imported from ") == 0;
    EXPECT_TRUE(logged);
}

TEST_F(SaveEditorWindow, AnEditionWithoutSavesOffersOnlyTheImport) {
    // Takes away the slots that SetUp wrote, then prepares the edition itself, so that it is
    // installed but has no saves.
    fs::remove_all(mb::save::SlotRoot(mb::SavesDirFor("gog-en")));
    WritePreparedEdition(mb::InstallDirFor("gog-en"), "gog-en", 1536);
    WindowDriver driver;
    // Nothing is edited here; the picture records what the page offers, and the run must still end
    // cleanly.
    driver.Click("page/Save Editor").Wait(3).Shot(kShots + "save_editor_no_saves").Click("Quit");
    driver.Run(EditorServices());
    ExpectClean(driver);
}

}  // namespace
}  // namespace mbtest
