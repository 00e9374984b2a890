/*
 * Drives the save editor page without drawing it: the tests call its actions, then look at its
 * public state, the views it builds, the status and log lines it sends out and the files on disk.
 * PageFixture supplies a temporary user folder with two slots and callbacks that record or answer
 * from its own fields, so a test changes the page's surroundings by setting a field. Nothing loads
 * before the first frame, so most tests begin with Enter. A setter changes the edited copy only;
 * the slot is written by ApplyChanges, ConvertSelectedSlot, RestoreSelectedBackup or
 * ImportSelected.
 */
#include "saves/editor_page.h"

#include <gtest/gtest.h>

#include <cstring>

#include "saves/fixtures.h"
#include "saves/replace.h"
#include "saves/sys.h"

namespace mb {
namespace {

using save::testing::GameInfoShape;
using save::testing::MakeGameInfo;
using save::testing::MakeSlot;
using save::testing::ReadFile;
using save::testing::Snapshot;
using save::testing::TempDir;
using save::testing::WriteFile;
namespace fs = std::filesystem;
using Page = SaveEditorPage;

struct PageFixture {
    TempDir dir;
    // One release for each way of being judged: two with the known digest, one with a different
    // digest, one marked as unsupported and one whose digest is too short.
    std::vector<SaveEditorRelease> releases = {
        {"gog-en", "Mirebrook (store)", true, save::kProvenExeSha256},
        {"cd-de", "Mirebrook (CD, German)", true, save::kProvenExeSha256},
        {"outside", "Outside release", true, std::string(64, 'b')},
        {"retired", "Retired", false, save::kProvenExeSha256},
        {"short", "Short digest", true, "abc"},
    };
    // The edition the launcher is set to; empty stands for no setting.
    std::string current;
    // The callbacks read this and lock_refused when they are called, so a test can change them
    // between two actions.
    bool running = false;
    bool lock_refused = false;
    std::vector<std::string> log;
    std::vector<std::pair<std::string, double>> statuses;
    std::vector<std::string> browsed;
    int frame = 100;
    // Declared last so that it is destroyed first, while the fields its callbacks use still exist.
    std::unique_ptr<Page> page;

    fs::path Saves(const std::string& id) { return dir / "user" / "saves" / id; }
    fs::path SlotDir(const std::string& id, int i) {
        return save::SlotRoot(Saves(id)) / save::SlotFolderName(i);
    }
    // Has to match the path the page builds from backup_root, since tests look for backups here
    // and also plant them.
    fs::path Backups(const std::string& id, int i) {
        return dir / "user" / "backups" / "saves" / id / save::SlotFolderName(i);
    }
    void PutSlot(const std::string& id, int i, const GameInfoShape& shape = {},
                 const std::string& name = "Keep") {
        save::testing::WriteSlot(SlotDir(id, i), MakeSlot(shape, name));
    }

    // Gives gog-en the slots game00 and game02, cd-de an installed game without saves, and the
    // unsupported release a saves folder. The gap at game01 keeps list positions and slot numbers
    // apart. The callbacks hold the fixture's address, so it must not move while the page exists.
    PageFixture() {
        PutSlot("gog-en", 0, {}, "First");
        PutSlot("gog-en", 2, {}, "Third");
        fs::create_directories(dir / "game" / "cd-de");
        fs::create_directories(save::SlotRoot(Saves("retired")));
        Page::Places p;
        p.saves_dir = [this](const std::string& id) { return Saves(id); };
        p.install_dir = [this](const std::string& id) { return dir / "game" / id; };
        p.backup_root = dir / "user" / "backups" / "saves";
        p.current_edition = [this] { return current; };
        p.game_running = [this] { return running; };
        p.log = [this](const std::string& line) { log.push_back(line); };
        p.status = [this](const std::string& t, double s) { statuses.push_back({t, s}); };
        p.known_releases = [this] { return releases; };
        p.browse = [this](const std::string& title) { browsed.push_back(title); };
        p.hold_game_lock = [this]() -> std::shared_ptr<void> {
            // Any non-null pointer counts as a held lock; null means that the lock was refused.
            return lock_refused ? nullptr : std::make_shared<int>(1);
        };
        page = std::make_unique<Page>(std::move(p));
    }
    // Skips some frames, which the page takes as coming back to it after being away. NextFrame
    // advances by one, as it does while the page stays open.
    void Enter() {
        frame += 10;
        page->EnterFrame(frame);
    }
    void NextFrame() { page->EnterFrame(++frame); }
    std::string LastStatus() const { return statuses.empty() ? "" : statuses.back().first; }
};

TEST(SaveEditorPage, EditionsOffered) {
    PageFixture f;
    f.current = "cd-de";
    EXPECT_TRUE(f.page->editions.empty());  // nothing loads before the first frame
    f.Enter();
    ASSERT_EQ(f.page->editions.size(), 2u);  // no folders, unsupported: not offered
    EXPECT_EQ(f.page->editions[0].id, "gog-en");
    EXPECT_EQ(f.page->edition, 1);  // the edition the launcher plays
    EXPECT_TRUE(f.page->slots.empty());
    auto v = f.page->BuildView();
    ASSERT_TRUE(v.stop_card);
    EXPECT_EQ(v.stop_card->title, "No saves yet");
    EXPECT_TRUE(v.import_enabled);
    EXPECT_FALSE(v.actions);

    // A release from an outside catalogue with another code digest is shown read-only, and so
    // is one whose digest is not 64 characters long.
    fs::create_directories(save::SlotRoot(f.Saves("outside")));
    f.PutSlot("short", 1);
    f.current = "";
    PageFixture* fp = &f;
    // Forgets the choice made on the first entry; otherwise cd-de would stay selected.
    fp->page->edition = -1;
    f.Enter();
    // The two releases that now have saves join the list in the order of the releases, so the
    // outside one is at 2 and the short one at 3. The unsupported release stays out although it
    // has a saves folder.
    ASSERT_EQ(f.page->editions.size(), 4u);
    EXPECT_EQ(f.page->edition, 0);  // nothing chosen, no setting: the first edition
    EXPECT_FALSE(f.page->editions[2].proven);
    EXPECT_FALSE(f.page->editions[3].proven);
    f.page->SelectEdition(3);
    // The save is opened and can be looked at; it is the unproven release that locks it.
    ASSERT_TRUE(f.page->edit);
    EXPECT_FALSE(f.page->Editable());
    v = f.page->BuildView();
    EXPECT_TRUE(v.read_only_note);
    EXPECT_FALSE(v.restore_enabled);
    EXPECT_FALSE(v.import_enabled);
    EXPECT_TRUE(v.attributes[0].disabled);

    PageFixture none;
    none.releases.clear();
    none.Enter();
    auto empty = none.page->BuildView();
    ASSERT_TRUE(empty.stop_card);
    EXPECT_EQ(empty.stop_card->title, "No game imported");
}

TEST(SaveEditorPage, EntryRereadsUnlessDirty) {
    PageFixture f;
    f.current = "gog-en";
    f.Enter();
    ASSERT_EQ(f.page->slots.size(), 2u);
    // Selection goes by position in the list, so 1 means game02 here.
    f.page->SelectSlot(1);
    f.page->SelectMember(1);
    EXPECT_EQ(f.page->member, 1);
    f.page->SelectMember(3);  // an empty place
    EXPECT_EQ(f.page->member, 1);

    // Without edits, entering rereads the disk and keeps slot number and place.
    f.PutSlot("gog-en", 1, {}, "Second");
    f.Enter();
    ASSERT_EQ(f.page->slots.size(), 3u);
    EXPECT_EQ(f.page->slots[f.page->slot].index, 2);
    EXPECT_EQ(f.page->member, 1);

    // With edits, leaving and coming back keeps them.
    f.page->SetMemberValue(Page::Row::Attribute, save::Strength, 8);
    ASSERT_TRUE(f.page->Dirty());
    EXPECT_NE(f.page->DirtyReason(), "");
    f.PutSlot("gog-en", 5);
    f.Enter();
    EXPECT_TRUE(f.page->Dirty());
    // game05 is on disk by now, but rereading would throw the edits away, so the list stays as it
    // was.
    EXPECT_EQ(f.page->slots.size(), 3u);
    f.NextFrame();
    EXPECT_TRUE(f.page->Dirty());
    f.page->DiscardChanges();
    EXPECT_EQ(f.page->DirtyReason(), "");

    // A remembered place no longer in the party falls back to the hero.
    GameInfoShape alone;
    // Empties the second place in the party, the one that is selected at this point.
    alone.members[1] = {-1};
    fs::remove_all(f.SlotDir("gog-en", 2));
    f.PutSlot("gog-en", 2, alone);
    f.Enter();
    EXPECT_EQ(f.page->member, 0);
}

TEST(SaveEditorPage, SwitchPromptGuardsEdits) {
    PageFixture f;
    f.Enter();
    f.page->SetMemberValue(Page::Row::Skill, save::Sword, 3);
    ASSERT_TRUE(f.page->Dirty());
    f.page->SelectSlot(1);
    // Holds the wanted position plus one, which leaves 0 free to mean that no switch is waiting.
    EXPECT_EQ(f.page->pending_switch, 2);
    EXPECT_EQ(f.page->slot, 0);
    auto v = f.page->BuildView();
    EXPECT_TRUE(v.switch_prompt);
    EXPECT_TRUE(v.switch_apply_enabled);
    EXPECT_TRUE(v.slot_entries.empty());  // nothing else is drawn while the prompt waits
    f.page->SwitchCancel();
    EXPECT_EQ(f.page->slot, 0);
    EXPECT_TRUE(f.page->Dirty());

    f.page->SelectSlot(1);
    // Applying still needs its own confirmation, so this opens that dialog and drops the wanted
    // switch; the slot stays selected.
    f.page->SwitchApply();
    EXPECT_TRUE(f.page->open_apply);
    EXPECT_EQ(f.page->pending_switch, 0);
    EXPECT_EQ(f.page->slot, 0);

    // The edits are still pending because the confirmation was opened but not accepted, so the
    // prompt comes up again.
    f.page->SelectSlot(1);
    f.page->SwitchDiscard();
    EXPECT_EQ(f.page->slot, 1);
    EXPECT_FALSE(f.page->Dirty());
    EXPECT_EQ(f.LastStatus(), "Changes discarded.");
}

TEST(SaveEditorPage, ApplyWritesLogsAndReloads) {
    PageFixture f;
    f.Enter();
    f.page->SetMemberValue(Page::Row::Attribute, save::Agility, 7);
    f.page->SetFloor(15);
    auto confirm = f.page->BuildApplyView();
    // Compares the edited copy with the loaded one; the floor comes before the party's values.
    ASSERT_EQ(confirm.changes.size(), 2u);
    EXPECT_TRUE(confirm.floor_notice);
    EXPECT_EQ(confirm.changes[0],
              "Floor: 1  \u00B7  level01  \u00B7  Ruins \u2192 "
              "15  \u00B7  level01a  \u00B7  Entrance");
    EXPECT_EQ(confirm.changes[1],
              std::string(save::CharacterName(7)) + "  \u00B7  Agility: 5 \u2192 7");
    f.log.clear();
    f.page->ApplyChanges();
    EXPECT_EQ(f.LastStatus(), "Changes applied. The slot was backed up first.");
    EXPECT_EQ(f.statuses.back().second, 5);
    ASSERT_EQ(f.log.size(), 3u);
    EXPECT_EQ(f.log[0], "save editor: gog-en/game00 floor 1 -> 15 at x 3, y 16, facing 2");
    EXPECT_EQ(f.log[1], "save editor: gog-en/game00 " + std::string(save::CharacterName(7)) +
                            " field 0:1 5 -> 7");
    // A search that may match at position 0 only, used as a test for a prefix. The backup's
    // timestamp follows and cannot be known in advance.
    EXPECT_EQ(
        f.log[2].rfind(
            "save editor: gog-en/game00 backed up to " + f.Backups("gog-en", 0).string() + "/", 0),
        0u);
    EXPECT_FALSE(f.page->Dirty());
    EXPECT_EQ(f.page->backups.size(), 1u);
    // Parsed from the disk again, so the check does not depend on what the page remembers.
    auto on_disk =
        save::GameInfo::Parse(ReadFile(f.SlotDir("gog-en", 0) / "gameinfo.sav"), nullptr);
    EXPECT_EQ(on_disk->AttributeLevel(0, save::Agility), 7);

    // Nothing pending: no status, no log.
    f.statuses.clear();
    f.log.clear();
    // Going to 6 and back to 7 leaves the edited copy equal to the loaded one. Pending changes are
    // differences, not a history of actions.
    f.page->SetMemberValue(Page::Row::Attribute, save::Agility, 6);
    f.page->SetMemberValue(Page::Row::Attribute, save::Agility, 7);
    f.page->ApplyChanges();
    EXPECT_TRUE(f.statuses.empty());
    EXPECT_TRUE(f.log.empty());
}

TEST(SaveEditorPage, ApplyAfterTheGameRewroteTheSlot) {
    PageFixture f;
    f.Enter();
    // Leaves an edit pending, so that there is something to lose when the page finds a different
    // file.
    f.page->SetMemberValue(Page::Row::MaxHp, 0, 50);
    GameInfoShape other;
    // A different position in the maze is enough to make the file's bytes differ from those the
    // page loaded.
    other.x = 5;
    fs::remove(f.SlotDir("gog-en", 0) / "gameinfo.sav");
    WriteFile(f.SlotDir("gog-en", 0) / "gameinfo.sav", MakeGameInfo(other));
    f.page->ApplyChanges();
    EXPECT_EQ(f.statuses.back().second, 10);
    // The edits belonged to contents that no longer exist, so the reload drops them.
    EXPECT_FALSE(f.page->Dirty());
    EXPECT_EQ(f.page->edit->loaded.Where().x, 5);  // reloaded
    EXPECT_EQ(f.log.back(), "save editor: gog-en/game00 not applied (7): ");
    // The change on disk is noticed before a backup is made.
    EXPECT_TRUE(f.page->backups.empty());
}

TEST(SaveEditorPage, RunningGameBlocksWrites) {
    PageFixture f;
    f.Enter();
    f.page->SetMemberValue(Page::Row::Skill, save::Axe, 2);
    // Changed behind the page's back, without a new frame, so the view has to ask the callback
    // each time.
    f.running = true;
    auto v = f.page->BuildView();
    EXPECT_TRUE(v.running_card);
    EXPECT_FALSE(v.apply_enabled);
    EXPECT_FALSE(v.restore_enabled);
    f.statuses.clear();
    f.page->ApplyChanges();  // the confirmation's Apply while the game started: nothing at all
    EXPECT_TRUE(f.statuses.empty());
    EXPECT_TRUE(f.page->Dirty());
    f.page->DiscardChanges();
    // The lock refused while the editor thinks the game is closed.
    f.running = false;
    f.lock_refused = true;
    f.page->ImportFrom(f.SlotDir("gog-en", 2));
    // Slot 7 does not exist yet, so the check at the end can tell whether anything was written.
    f.page->ChooseImportTarget(7);
    f.page->ImportSelected();
    EXPECT_EQ(f.LastStatus(), "Close the game before importing a save.");
    // The lock is taken before the first write, so a refusal leaves no folder behind.
    EXPECT_FALSE(fs::exists(f.SlotDir("gog-en", 7)));
}

TEST(SaveEditorPage, MemberRowsAndFloorMarks) {
    PageFixture f;
    GameInfoShape shape;
    // Together with the agility below, this gives two values out of range. Each locks the rows it
    // concerns, while strength stays open to change.
    shape.members[0].hp = 60;  // above its maximum
    shape.members[0].attr[save::Agility] = 12;
    fs::remove_all(f.SlotDir("gog-en", 0));
    f.PutSlot("gog-en", 0, shape);
    f.Enter();
    auto v = f.page->BuildView();
    ASSERT_EQ(v.attributes.size(), 3u);
    EXPECT_EQ(v.attributes[save::Agility].help,
              "The saved value is outside the range the game uses, so it is shown but not "
              "changed.");
    EXPECT_TRUE(v.attributes[save::Agility].disabled);
    EXPECT_EQ(v.attributes[save::Agility].range.max, 12);  // widened to show the value
    EXPECT_TRUE(v.attributes[save::Health].disabled);
    EXPECT_FALSE(v.attributes[save::Strength].disabled);
    EXPECT_EQ(v.attributes[save::Strength].help, "");
    EXPECT_TRUE(v.hp[0].disabled);
    EXPECT_EQ(v.skills[0].label, "Axe");

    PageFixture g;
    g.Enter();
    auto w = g.page->BuildView();
    EXPECT_EQ(w.hp[0].help, Page::kHpHelp);
    // The upper limit for the current HP is the member's maximum HP, 40 in the fixture.
    EXPECT_EQ(w.hp[0].range.max, 40);
    ASSERT_TRUE(w.floor);
    EXPECT_TRUE(w.floor->enabled);
    // Takes the text after the last separator of an entry, which is where the floor's state
    // stands. A floor that is not in the list gives "?", so the comparison fails with a readable
    // value.
    auto mark = [&](int floor) {
        for (const auto& e : w.floor->entries)
            if (e.id == floor) return e.text.substr(e.text.rfind(kDot) + std::strlen(kDot));
        return std::string("?");
    };
    EXPECT_EQ(mark(1), "current");
    EXPECT_EQ(mark(10), "visited");  // the slot holds level07.sav
    EXPECT_EQ(mark(2), "not visited");
    EXPECT_EQ(w.floor->entries[0].id, 15);
    // Slots are shown counting from one and stored counting from zero: game00 is Slot 1, and
    // game02, at list position 1, is Slot 3.
    EXPECT_EQ(w.summary[1].second, "Slot 1 (game00)");
    EXPECT_EQ(w.summary[5].second, "None");
    EXPECT_EQ(w.slot_entries[1].text, "Slot 3  \u00B7  Third");
    g.page->SetMemberValue(Page::Row::MaxHp, 0, 80);
    // Cut down to the new maximum of 80. The order of the two calls matters, because before the
    // first one the limit was 40.
    g.page->SetMemberValue(Page::Row::CurrentHp, 0, 500);
    EXPECT_EQ(g.page->edit->edited.Hp(0), 80);
    EXPECT_TRUE(g.page->BuildView().hp[1].changed);
}

// The arguments are the present value, its range, whether the row is disabled and the number
// entered. Numbers outside the range are pulled to its nearest end, so 40 becomes 10. If that
// equals the present value, as with 11 when 10 is already set, there is no change to report. A
// disabled row reports none at all, even for a value outside the range.
TEST(SaveEditorPage, NumberControl) {
    EXPECT_EQ(Page::NumberInput(5, {1, 10}, false, 6), 6);
    EXPECT_EQ(Page::NumberInput(10, {1, 10}, false, 11), std::nullopt);
    EXPECT_EQ(Page::NumberInput(1, {1, 10}, false, 0), std::nullopt);
    EXPECT_EQ(Page::NumberInput(5, {1, 10}, false, 40), 10);
    EXPECT_EQ(Page::NumberInput(12, {1, 10}, true, 11), std::nullopt);
}

TEST(SaveEditorPage, ConvertOldRevision) {
    PageFixture f;
    GameInfoShape old_rev;
    old_rev.revision = save::V1_3;
    fs::remove_all(f.SlotDir("gog-en", 0));
    f.PutSlot("gog-en", 0, old_rev);
    f.Enter();
    auto v = f.page->BuildView();
    ASSERT_TRUE(v.revision_card);
    EXPECT_TRUE(v.convert_enabled);
    // The save opens, but an old revision cannot be edited until it has been converted.
    EXPECT_FALSE(f.page->Editable());
    EXPECT_EQ(v.summary[3].second, "1.3");
    f.page->ConvertSelectedSlot();
    EXPECT_EQ(f.LastStatus(), "Save converted to version 1.05. The slot was backed up first.");
    EXPECT_EQ(f.log.back(), "save editor: gog-en/game00 converted to 1.05");
    EXPECT_TRUE(f.page->Editable());
    EXPECT_FALSE(f.page->BuildView().revision_card);
    ASSERT_EQ(f.page->backups.size(), 1u);
    // The entry starts with the time in the form 2026-12-21 13:57:00, which is 19 characters;
    // skipping them leaves the part that does not depend on the clock.
    EXPECT_EQ(f.page->BuildRestoreView().entries[0].text.substr(19),
              "  \u00B7  Before a conversion");
}

// Restoring must itself be reversible. Strength goes from 5 to 9 by the edit, back to 5 by the
// first restore, and to 9 again by restoring the backup which that first restore made.
TEST(SaveEditorPage, RestoreTwice) {
    PageFixture f;
    f.Enter();
    f.page->SetMemberValue(Page::Row::Attribute, save::Strength, 9);
    f.page->ApplyChanges();
    f.page->PressRestore();
    EXPECT_TRUE(f.page->open_restore);
    ASSERT_EQ(f.page->backups.size(), 1u);
    auto r = f.page->BuildRestoreView();
    // A backup exists, but none has been chosen yet.
    EXPECT_FALSE(r.restore_enabled);
    f.page->ChooseBackup(0);
    f.page->RestoreSelectedBackup();
    EXPECT_EQ(f.LastStatus(), "Backup restored. The slot was backed up first.");
    EXPECT_EQ(f.page->edit->loaded.AttributeLevel(0, save::Strength), 5);
    ASSERT_EQ(f.page->backups.size(), 2u);
    r = f.page->BuildRestoreView();
    EXPECT_NE(r.entries[0].text.find("Before a restore"), std::string::npos);
    // The newest backup comes first, so this picks the one with strength 9.
    f.page->ChooseBackup(0);
    f.page->RestoreSelectedBackup();
    EXPECT_EQ(f.page->edit->loaded.AttributeLevel(0, save::Strength), 9);
    // A damaged backup is listed but cannot be chosen.
    fs::create_directories(f.Backups("gog-en", 0) / "20990101-000000-000");
    f.page->LoadBackups();
    // The stamp from the year 2099 sorts in front of the real backups, so the damaged one is entry
    // 0.
    r = f.page->BuildRestoreView();
    EXPECT_FALSE(r.entries[0].enabled);
    EXPECT_EQ(r.entries[0].text, "20990101-000000-000  \u00B7  Damaged backup");
    f.page->ChooseBackup(0);
    // The choice is refused in the page itself, not merely greyed out in the view.
    EXPECT_EQ(f.page->backup, -1);
}

TEST(SaveEditorPage, ImportDialog) {
    PageFixture f;
    f.Enter();
    f.page->PressImport();
    ASSERT_EQ(f.browsed.size(), 1u);
    EXPECT_EQ(f.browsed[0], "Select a SAVEGAME folder or a save slot");

    fs::create_directories(f.dir / "empty");
    // A folder without saves still opens the dialog, which then shows that nothing was found.
    f.page->ImportFrom(f.dir / "empty");
    EXPECT_TRUE(f.page->open_import);
    auto iv = f.page->BuildImportView();
    EXPECT_TRUE(iv.found.empty());
    EXPECT_FALSE(iv.import_enabled);

    fs::path other = f.dir / "orig" / "SAVEGAME";
    save::testing::WriteSlot(other / "game03", MakeSlot({}, "Three"));
    GameInfoShape old_rev;
    old_rev.revision = save::V1_3;
    save::testing::WriteSlot(other / "game07", MakeSlot(old_rev, "Seven"));
    // The folder above SAVEGAME is given here; the search goes down into it.
    f.page->ImportFrom(f.dir / "orig");
    iv = f.page->BuildImportView();
    ASSERT_EQ(iv.found.size(), 2u);
    EXPECT_EQ(iv.found[0].text.rfind(std::string("Slot 4") + kDot + "Three" + kDot, 0), 0u);
    // The suggested target has the number of the source folder: game03 gives 3, and choosing
    // game07 below moves it to 7.
    EXPECT_EQ(f.page->import_target, 3);
    // The targets cover slot numbers that are not in use as well, so this list is indexed by slot
    // number and not by position among the existing slots.
    EXPECT_EQ(iv.targets[4].text, "Slot 5  \u00B7  empty");
    EXPECT_EQ(iv.targets[2].text, "Slot 3  \u00B7  Third");
    f.page->ChooseImport(1);
    EXPECT_EQ(f.page->import_target, 7);
    f.page->ImportSelected();
    EXPECT_EQ(f.LastStatus(), "Save imported. The slot it replaced was backed up first.");
    EXPECT_EQ(f.log.back(), "save editor: gog-en/game07 imported from " +
                                (other / "game07").string() + " (version 1.3, 3 files converted)");
    EXPECT_EQ(f.page->slots[f.page->slot].index, 7);
    EXPECT_TRUE(f.page->Editable());       // converted on the way in
    EXPECT_TRUE(f.page->backups.empty());  // a new slot has nothing to back up

    // A slot folder with another name goes to game00 unless another target is chosen.
    save::testing::WriteSlot(f.dir / "backup", MakeSlot({}, ""));
    f.page->ImportFrom(f.dir / "backup");
    iv = f.page->BuildImportView();
    ASSERT_EQ(iv.found.size(), 1u);
    // A folder name without a slot number shows a dash in place of the number.
    EXPECT_EQ(iv.found[0].text.substr(0, 1), "-");
    EXPECT_EQ(f.page->import_target, 0);
    f.page->ImportSelected();
    EXPECT_EQ(f.page->slots[f.page->slot].index, 0);
    EXPECT_EQ(f.page->backups.size(), 1u);  // the slot it replaced

    // A slot of this very edition onto itself.
    f.page->ImportFrom(f.SlotDir("gog-en", 2));
    f.page->ImportSelected();
    EXPECT_EQ(f.LastStatus(), "That save is already this slot.");

    // Folders above the picked one may be links; the picked folder itself may not.
    fs::create_directory_symlink(f.dir / "orig", f.dir / "linked-install");
    f.page->ImportFrom(f.dir / "linked-install" / "SAVEGAME");
    EXPECT_EQ(f.page->BuildImportView().found.size(), 2u);
    // Finding the slot is not enough: the path handed on to the import must also pass its
    // inspection when a link stands above it.
    EXPECT_EQ(save::InspectSlot(f.page->import_slots[0].folder, save::V1_05).error, "")
        << f.page->import_slots[0].folder;
    fs::create_directory_symlink(other / "game03", f.dir / "linked-slot");
    f.page->ImportFrom(f.dir / "linked-slot");
    EXPECT_TRUE(f.page->BuildImportView().found.empty());

    // A failed import is logged and nothing is reloaded.
    fs::create_directories(f.dir / "bad" / "game04");
    WriteFile(f.dir / "bad" / "game04" / "gameinfo.sav", "tiny");
    // A slot folder can be given directly, and its name still sets the target, here game04.
    f.page->ImportFrom(f.dir / "bad" / "game04");
    f.page->ImportSelected();
    // The user gets a general message, while the exact reason goes to the log.
    EXPECT_EQ(f.LastStatus(), "Could not import the save. The log has the reason.");
    EXPECT_EQ(f.log.back(), "save editor: gog-en/game04 import from " +
                                (f.dir / "bad" / "game04").string() +
                                " failed: gameinfo.sav is not a save of a known version");
}

TEST(SaveEditorPage, InterruptedReplacementIsRecoveredOnLoad) {
    PageFixture f;
    // Kept for two comparisons: after the recovery and after the restore further down.
    auto old_files = Snapshot(f.SlotDir("gog-en", 2));
    // A replacement stopped between its two renames: the slot moved aside, the new copy staged.
    fs::path bk = f.Backups("gog-en", 2);
    // A replacement backs the slot up before it moves anything, so the backup belongs to the
    // interrupted state. The second half of the test restores from it.
    ASSERT_TRUE(
        save::CreateSlotBackup(bk, f.SlotDir("gog-en", 2), "gog-en", "game02", "import", nullptr));
    fs::rename(f.SlotDir("gog-en", 2), bk / ".replaced-20261221-120000-000");
    save::testing::WriteSlot(bk / ".restore-20261221-120000-000", MakeSlot({}, "New"));
    f.Enter();
    ASSERT_EQ(f.page->slots.size(), 2u);
    // The old files come back, not the staged copy, even though that copy is complete.
    EXPECT_EQ(Snapshot(f.SlotDir("gog-en", 2)), old_files);
    EXPECT_EQ(f.log.front(),
              "save editor: gog-en/game02 was put back after an interrupted replacement");

    // A slot whose folder is gone but that has backups is listed so that it can be restored.
    fs::remove_all(f.SlotDir("gog-en", 2));
    f.Enter();
    ASSERT_EQ(f.page->slots.size(), 2u);
    // Position 1 is still game02, now listed on the strength of its backups alone.
    f.page->SelectSlot(1);
    EXPECT_FALSE(f.page->edit);
    auto v = f.page->BuildView();
    ASSERT_TRUE(v.cannot_edit_card);
    EXPECT_TRUE(v.restore_enabled);
    f.page->PressRestore();
    // The one backup in the list is the one made at the start of the test.
    f.page->ChooseBackup(0);
    f.page->RestoreSelectedBackup();
    EXPECT_EQ(Snapshot(f.SlotDir("gog-en", 2)), old_files);
    EXPECT_TRUE(f.page->edit);
}

}  // namespace
}  // namespace mb

namespace mb {
namespace {

// Makes an apply fail in a different way for each result number and checks the message, how long
// it shows, the log line and whether the edits survive. Result 7 is covered by
// ApplyAfterTheGameRewroteTheSlot.
TEST(SaveEditorPageApply, EveryOutcomeHasItsMessage) {
    struct Case {
        const char* what;
        // Runs once the page is loaded and an edit is pending, so it can change the page, its
        // callbacks or the disk just before the apply.
        std::function<void(PageFixture&)> setup;
        int result;
        std::string status;
        double seconds;
        bool still_dirty;
    };
    const Case cases[] = {
        {"game started during the apply",
         [](PageFixture& f) {
             // Answers no to the first question and yes from then on, so the page's early check
             // passes and a later one stops the apply. The counter is shared because the function
             // object may be copied.
             auto calls = std::make_shared<int>(0);
             f.page->places.game_running = [calls] { return ++*calls > 1; };
         },
         2, "Close the game before applying changes.", 6, true},
        {"bad hp", [](PageFixture& f) { f.page->edit->edited.WriteHp(0, 70, 60); }, 3,
         "The current HP cannot be higher than the maximum HP.", 6, true},
        {"bad floor",
         [](PageFixture& f) {
             // Written straight into the edited copy, since the page's own setters could refuse or
             // adjust such a value first.
             f.page->edit->edited.WriteLocation({2, 0, 0, 0});
         },
         4, "The chosen floor is not valid and was not saved.", 6, true},
        {"invalid", [](PageFixture& f) { f.page->edit->edited.SetWord(5000, 1); }, 5,
         "The changes are not valid and were not saved.", 6, true},
        {"no room",
         [](PageFixture& f) {
             f.page->places.has_room = [](const fs::path&, std::uint64_t) { return false; };
         },
         8, "There is not enough free disk space for a backup; the save was not changed.", 8, true},
        {"backup failed",
         [](PageFixture& f) {
             // The parent has to exist for the next line, which puts a plain file where the backup
             // folder should go, so that the folder cannot be made.
             fs::create_directories(f.Backups("gog-en", 0).parent_path());
             WriteFile(f.Backups("gog-en", 0), "in the way");
         },
         9, "Could not create a backup; the save was not changed.", 8, true},
        {"write failed",
         [](PageFixture&) {
             // The first rename completes the backup and the second would put the new file in
             // place. Failing the second gives an apply that has its backup but did not write the
             // save.
             auto renames = std::make_shared<int>(0);
             save::sys::SetFaultHook([renames](save::sys::Op op) {
                 return op == save::sys::Op::Rename && ++*renames == 2 ? EIO : 0;
             });
         },
         10,
         "Could not write the save. The slot was backed up first; use Restore Backup if the game "
         "cannot load it.",
         10, true},
        {"unreadable", [](PageFixture& f) { fs::remove(f.SlotDir("gog-en", 0) / "gameinfo.sav"); },
         6,
         "The save changed on disk since the Save Editor loaded it, so the changes were not "
         "written. The Save Editor reloaded the save.",
         10, false},
    };
    for (const auto& c : cases) {
        PageFixture f;
        f.Enter();
        f.page->SetMemberValue(Page::Row::Attribute, save::Strength, 8);
        c.setup(f);
        // Cleared after loading and setup, so that exactly one status can be expected from the
        // apply.
        f.statuses.clear();
        f.log.clear();
        f.page->ApplyChanges();
        // The hook outlives the fixture. It has to go before the fatal assertions below, which
        // could otherwise leave it set for later tests.
        save::sys::SetFaultHook(nullptr);
        ASSERT_EQ(f.statuses.size(), 1u) << c.what;
        EXPECT_EQ(f.statuses[0].first, c.status) << c.what;
        EXPECT_EQ(f.statuses[0].second, c.seconds) << c.what;
        ASSERT_FALSE(f.log.empty()) << c.what;
        // The text after the colon is left open; the number in brackets is what tells the results
        // apart.
        EXPECT_EQ(
            f.log.back().rfind(
                "save editor: gog-en/game00 not applied (" + std::to_string(c.result) + "): ", 0),
            0u)
            << c.what << ": " << f.log.back();
        // Edits are kept so that the user can try again, except where the page reloaded the save
        // because its file had changed.
        EXPECT_EQ(f.page->Dirty(), c.still_dirty) << c.what;
    }
}

TEST(SaveEditorPageApply, ReloadAndDiscardWithoutASlot) {
    PageFixture f;
    f.Enter();
    f.page->ReloadSave();
    EXPECT_EQ(f.LastStatus(), "Save reloaded.");
    EXPECT_EQ(f.statuses.back().second, 3);
    // Stands for a selected slot that could not be opened. Discarding must cope without an open
    // save and still report.
    f.page->edit.reset();
    f.page->DiscardChanges();
    EXPECT_EQ(f.LastStatus(), "Changes discarded.");
    EXPECT_EQ(f.statuses.back().second, 4);
    save::SlotInfo last{19, "game19", {}, "", ""};
    // An empty save name adds no separator after the slot number.
    EXPECT_EQ(SlotLabel(last), "Slot 20");
    // A floor that has no level file gets its bare number, above the range as well as below zero.
    EXPECT_EQ(FloorLabel(40), "40");
    EXPECT_EQ(FloorLabel(-2), "-2");
    EXPECT_EQ(FloorLabel(0), std::string("0") + kDot + "level00");
}

}  // namespace
}  // namespace mb
