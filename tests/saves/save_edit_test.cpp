/*
 * Edits a saved game in memory and writes it back, against slots built in a temporary directory. A
 * SaveEdit carries two copies of gameinfo.sav: loaded, as read from disk, and edited, which the
 * setters alter; Changes reports how they differ. The first tests drive the setters and compare
 * fields or whole byte buffers. The later ones call Apply, which tests its preconditions, backs up
 * the slot, replaces the file and then brings loaded level with edited. The Checks passed to Apply
 * let a test pretend that the game is running or the disk is full.
 */
#include "saves/save_edit.h"

#include <gtest/gtest.h>

#include "saves/fixtures.h"
#include "saves/slots.h"
#include "saves/sys.h"

namespace mb::save {
namespace {

using testing::GameInfoShape;
using testing::MakeGameInfo;
using testing::MakeLevelFile;
using testing::MakeSlot;
using testing::ReadFile;
using testing::SetCell;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteSlot;
namespace fs = std::filesystem;

// Slot and backups sit in separate trees under one temporary directory, so a test can look at
// either without the other getting in the way. A SaveEdit from Open has to be applied while the
// fixture is alive, because ref names folders under dir. files keeps what was first written, as
// the baseline for later comparisons.
struct EditFixture {
    TempDir dir;
    SlotRef ref;
    std::vector<SlotFile> files;
    explicit EditFixture(const GameInfoShape& shape = {}) {
        files = MakeSlot(shape);
        ref = {"gog-en", "game00", dir / "savegame" / "game00", dir / "bk" / "gog-en" / "game00"};
        WriteSlot(ref.folder, files);
    }
    SaveEdit Open() {
        std::string error;
        auto e = SaveEdit::Open(ref, &error);
        EXPECT_TRUE(e) << error;
        return std::move(*e);
    }
};

TEST(SaveEdit, OpenFailures) {
    EditFixture f;
    std::string error;
    SlotRef missing = f.ref;
    missing.folder = f.dir / "none";
    EXPECT_FALSE(SaveEdit::Open(missing, &error));
    EXPECT_EQ(error, "the save could not be read");
    // A level file under the name gameinfo.sav can be read but is of the wrong kind, so the
    // message differs from the one for a missing folder.
    WriteFile(f.ref.folder / "gameinfo.sav", MakeLevelFile(100, 100));
    EXPECT_FALSE(SaveEdit::Open(f.ref, &error));
    EXPECT_EQ(error, "the file is not a saved game");
}

TEST(SaveEdit, ClampsAndDependentFields) {
    GameInfoShape shape;
    shape.members[0].hp = 35;
    shape.members[0].max_hp = 40;
    shape.members[1].hp = 30;
    shape.members[1].max_hp = 50;
    EditFixture f(shape);
    SaveEdit e = f.Open();
    // Out-of-range requests are clamped, not refused: attributes stay within 1 to 10 and skills
    // within 0 to 5, so a skill can reach zero but an attribute cannot.
    e.SetAttribute(0, Strength, 15);
    EXPECT_EQ(e.edited.AttributeLevel(0, Strength), 10);
    e.SetAttribute(0, Strength, 0);
    EXPECT_EQ(e.edited.AttributeLevel(0, Strength), 1);
    e.SetSkill(0, Sword, 9);
    EXPECT_EQ(e.edited.SkillLevel(0, Sword), 5);
    e.SetSkill(0, Sword, -3);
    EXPECT_EQ(e.edited.SkillLevel(0, Sword), 0);
    // One level of Health is worth 20 points on both the current and the maximum value. Two levels
    // up add 40, so 35 of 40 becomes 75 of 80.
    e.SetAttribute(0, Health, 7);  // 5 -> 7
    EXPECT_EQ(e.edited.Hp(0), 75);
    EXPECT_EQ(e.edited.MaxHp(0), 80);
    // Three levels down take 60 points. That would leave 30 - 60 and 50 - 60, both negative, so
    // each stops at 1 and the member stays alive.
    e.SetAttribute(1, Health, 2);  // 5 -> 2
    EXPECT_EQ(e.edited.Hp(1), 1);
    EXPECT_EQ(e.edited.MaxHp(1), 1);
    // Setting the points directly has its own limits: both values end between 1 and 999, even when
    // the request is zero or negative.
    e.SetHp(0, 5000, 5000);
    EXPECT_EQ(e.edited.MaxHp(0), 999);
    EXPECT_EQ(e.edited.Hp(0), 999);
    e.SetHp(0, -4, 0);
    EXPECT_EQ(e.edited.MaxHp(0), 1);
    EXPECT_EQ(e.edited.Hp(0), 1);
}

TEST(SaveEdit, HealthNearTheTop) {
    GameInfoShape shape;
    shape.members[0].hp = 985;
    shape.members[0].max_hp = 990;
    EditFixture f(shape);
    SaveEdit e = f.Open();
    // The gain of 40 would give 1025 of 1030. Both values stop at 999, so the member ends at full
    // health although it started 5 points short.
    e.SetAttribute(0, Health, 7);
    EXPECT_EQ(e.edited.MaxHp(0), 999);
    EXPECT_EQ(e.edited.Hp(0), 999);
}

TEST(SaveEdit, AwayAndBackIsNoChange) {
    EditFixture f;
    SaveEdit e = f.Open();
    e.SetAttribute(0, Agility, 9);
    e.SetSkill(1, Hammer, 4);
    e.SetAttribute(0, Health, 6);
    ASSERT_FALSE(e.Changes().empty());
    // Returning to the starting levels has to undo the side effects as well, such as the 20 points
    // that came with the sixth level of Health. Comparing whole buffers would show a leftover in a
    // field that Changes does not list.
    e.SetAttribute(0, Agility, 5);
    e.SetSkill(1, Hammer, 1);
    e.SetAttribute(0, Health, 5);
    EXPECT_TRUE(e.Changes().empty());
    EXPECT_EQ(e.edited.bytes(), e.loaded.bytes());  // practice points came back too
    // With nothing to write, Apply stops before the backup step, so no needless backup appears.
    EXPECT_EQ(e.Apply({}), SaveEdit::NoChanges);
    EXPECT_TRUE(ListSlotBackups(f.ref.backup_folder).empty());
}

TEST(SaveEdit, LocksFollowTheLoadedSave) {
    GameInfoShape shape;
    // Member 0 has no hit points, which locks its attributes, skills and points alike. The setters
    // ignore a locked field silently, so the test compares the bytes before and after.
    shape.members[0].hp = 0;
    shape.members[1].hp = 60;  // above its maximum of 40
    shape.members[2] = {9};
    shape.members[2].effect[Strength] = 1;
    EditFixture f(shape);
    SaveEdit e = f.Open();
    const Bytes before = e.edited.bytes();
    e.SetAttribute(0, Strength, 9);
    e.SetSkill(0, Axe, 4);
    e.SetHp(0, 10, 20);
    EXPECT_EQ(e.AttributeLock(0, Agility), NoHp);
    EXPECT_EQ(e.SkillLock(0, Axe), NoHp);
    EXPECT_EQ(e.edited.bytes(), before);

    // 60 of 40 is not a state that adding or clamping could handle sensibly, so the points and
    // Health, which moves them, are locked. Strength does not touch the points and stays editable.
    EXPECT_EQ(e.HpLock(1), OutOfRange);
    EXPECT_EQ(e.AttributeLock(1, Health), OutOfRange);
    EXPECT_EQ(e.AttributeLock(1, Strength), Editable);
    e.SetAttribute(1, Health, 8);
    e.SetHp(1, 10, 20);
    EXPECT_EQ(e.edited.bytes(), before);
    e.SetAttribute(1, Strength, 8);
    EXPECT_EQ(e.edited.AttributeLevel(1, Strength), 8);

    // An active effect locks just the attribute it acts on: Strength keeps its 5 while Agility of
    // the same member can still change.
    EXPECT_EQ(e.AttributeLock(2, Strength), Effect);
    e.SetAttribute(2, Strength, 2);
    EXPECT_EQ(e.edited.AttributeLevel(2, Strength), 5);
    e.SetAttribute(2, Agility, 2);
    EXPECT_EQ(e.edited.AttributeLevel(2, Agility), 2);
    EXPECT_EQ(e.AttributeLock(3, Strength), Absent);
}

TEST(SaveEdit, CompanionCombatValuesFollowSkills) {
    GameInfoShape shape;
    shape.members[2] = {12};
    shape.members[2].fix_combat = false;  // stored values disagree with its skills
    EditFixture f(shape);
    SaveEdit e = f.Open();
    e.SetSkill(1, Shield, 4);  // type 8: Hammer; Shield + Axe
    // The stored combat value is derived from two skills and must be rewritten with them: Shield 4
    // plus Axe 1 gives 5.
    EXPECT_EQ(e.edited.Word(GameInfo::MemberOffset(1) + 631), 5);
    EXPECT_TRUE(e.edited.CompanionValuesMatch(1));
    // A member whose stored values already disagree with its skills is locked, since an edit would
    // otherwise have to overwrite values that the skills do not explain.
    EXPECT_EQ(e.SkillLock(2, Missile), CompanionMismatch);
    const Bytes before = e.edited.bytes();
    e.SetSkill(2, Missile, 3);
    EXPECT_EQ(e.edited.bytes(), before);
}

TEST(SaveEdit, Floors) {
    EditFixture f;  // standing on floor 1 at (3, 2); the slot holds level01 and level07
    Bytes level07 = MakeLevelFile(12, 10);
    SetCell(level07, 12, 8, 4, 0, 0x08);
    WriteFile(f.ref.folder / "level07.sav", level07);
    SaveEdit e = f.Open();
    EXPECT_TRUE(e.FloorEditable());
    EXPECT_TRUE(e.FloorVisited(1));
    // Floor 10 counts as visited because of level07.sav: file numbers and floor numbers are not
    // the same.
    EXPECT_TRUE(e.FloorVisited(10));
    EXPECT_FALSE(e.FloorVisited(2));
    EXPECT_FALSE(e.FloorVisited(40));
    ASSERT_TRUE(e.SetFloor(10));
    EXPECT_EQ(e.edited.Where(), (Location{10, 8, 4, 2}));  // the blocked entrance's second cell
    // There is no level file for floor 2, so nothing can be checked for a blocked cell and the
    // standard entrance is used.
    ASSERT_TRUE(e.SetFloor(2));
    EXPECT_EQ(e.edited.Where(), (Location{2, 2, 6, 0}));
    // Going back to the loaded floor restores the loaded position, not the entrance, which is why
    // the change list is empty again below. The refused floor 0 leaves it empty too.
    ASSERT_TRUE(e.SetFloor(1));
    EXPECT_EQ(e.edited.Where(), (Location{1, 3, 2, 0}));
    EXPECT_FALSE(e.SetFloor(0));
    EXPECT_TRUE(e.Changes().empty());

    GameInfoShape lost;
    // When the party stands on a floor outside the editable ones, the location is locked as a
    // whole, even for a valid target such as 15.
    lost.floor = 40;
    EditFixture g(lost);
    SaveEdit off = g.Open();
    EXPECT_FALSE(off.FloorEditable());
    EXPECT_FALSE(off.SetFloor(15));
}

TEST(SaveEdit, LevelFilesThroughLinksAreNotTrusted) {
    EditFixture f;
    Bytes blocked = MakeLevelFile(12, 10);
    SetCell(blocked, 12, 8, 4, 0, 0x08);
    WriteFile(f.dir / "outside.sav", blocked);
    // The link leads to a file with the same blocked cell as in the Floors test. Were it followed,
    // the entrance would be the second cell, ending in 2; the expected 0 shows that it was
    // ignored.
    fs::remove(f.ref.folder / "level07.sav");
    fs::create_symlink(f.dir / "outside.sav", f.ref.folder / "level07.sav");
    SaveEdit e = f.Open();
    EXPECT_FALSE(e.FloorVisited(10));
    EXPECT_EQ(e.Entrance(10), (Location{10, 8, 4, 0}));
}

TEST(SaveEdit, ChangeListOrder) {
    EditFixture f;
    SaveEdit e = f.Open();
    // The edits are made in scrambled order on purpose: the list is sorted by member, then kind,
    // then index, whatever the order of the calls.
    e.SetSkill(1, Stealth, 2);
    e.SetSkill(0, Missile, 3);
    e.SetSkill(0, Axe, 4);
    e.SetAttribute(0, Agility, 6);
    e.SetHp(0, 30, 40);
    ASSERT_TRUE(e.SetFloor(15));
    using K = ChangeKind;
    // The fields are member, kind, index, old value and new value. The floor belongs to the whole
    // party and is listed under member 0.
    std::vector<Change> expected = {
        {0, int(K::Floor), 0, 1, 15},      {0, int(K::Attribute), Agility, 5, 6},
        {0, int(K::Hp), 0, 40, 30},        {0, int(K::Skill), Axe, 1, 4},
        {0, int(K::Skill), Missile, 1, 3}, {1, int(K::Skill), Stealth, 1, 2},
    };
    EXPECT_EQ(e.Changes(), expected);
}

TEST(SaveEdit, ApplyWritesAfterBackup) {
    EditFixture f;
    SaveEdit e = f.Open();
    e.SetAttribute(0, Strength, 9);
    ASSERT_TRUE(e.SetFloor(15));
    ASSERT_EQ(e.Apply({}), SaveEdit::Applied) << e.error;
    ASSERT_TRUE(e.backup);
    EXPECT_EQ(e.backup->reason, "edit");
    // Copied so that the folder of this backup is still at hand after the second Apply below.
    const SlotBackup made = *e.backup;
    EXPECT_TRUE(e.Changes().empty());
    Bytes on_disk = ReadFile(f.ref.folder / "gameinfo.sav");
    EXPECT_EQ(on_disk, e.loaded.bytes());
    auto fresh = GameInfo::Parse(on_disk, nullptr);
    EXPECT_EQ(fresh->AttributeLevel(0, Strength), 9);
    EXPECT_EQ(fresh->Where(), (Location{15, 3, 16, 2}));
    EXPECT_EQ(e.Apply({}), SaveEdit::NoChanges);
    // The rest of the slot is untouched and the backup holds the old file.
    auto now = Snapshot(f.ref.folder);
    EXPECT_EQ(now[0], f.files[0]);
    EXPECT_EQ(ReadFile(made.folder / "gameinfo.sav"), f.files[1].bytes);
}

TEST(SaveEdit, ApplyRefusals) {
    // Each case spoils one precondition through setup. An empty error means that the message is
    // not compared.
    struct Case {
        const char* what;
        std::function<void(EditFixture&, SaveEdit&, SaveEdit::Checks&)> setup;
        SaveEdit::Result result;
        std::string error;
    };
    const Case cases[] = {
        {"game running",
         [](EditFixture&, SaveEdit&, SaveEdit::Checks& c) { c.game_running = [] { return true; }; },
         SaveEdit::GameRunning, ""},
        {"game holds the lock",
         [](EditFixture&, SaveEdit&, SaveEdit::Checks& c) {
             c.hold_game_lock = [] { return std::shared_ptr<void>(); };
         },
         SaveEdit::GameRunning, ""},
        {"bad hp",
         [](EditFixture&, SaveEdit& e, SaveEdit::Checks&) { e.edited.WriteHp(0, 50, 40); },
         SaveEdit::BadHp, ""},
        {"bad floor",
         [](EditFixture&, SaveEdit& e, SaveEdit::Checks&) {
             // The setters would not produce this position, so it is written straight into edited:
             // the entrance of floor 2 is (2, 6), not (1, 1).
             e.edited.WriteLocation({2, 1, 1, 0});
         },
         SaveEdit::BadFloor, "the floor is not one the game can be moved to"},
        {"outside the fields",
         [](EditFixture&, SaveEdit& e, SaveEdit::Checks&) { e.edited.SetWord(5000, 1234); },
         SaveEdit::Invalid, "an edit reached outside the fields the editor writes"},
        {"invalid party",
         [](EditFixture&, SaveEdit& e, SaveEdit::Checks&) { e.edited.SetWord(15 + 1231, 3); },
         SaveEdit::Invalid, "the party holds an unknown character"},
        {"changed on disk",
         [](EditFixture& f, SaveEdit&, SaveEdit::Checks&) {
             GameInfoShape other;
             other.x = 4;
             fs::remove(f.ref.folder / "gameinfo.sav");
             WriteFile(f.ref.folder / "gameinfo.sav", MakeGameInfo(other));
         },
         SaveEdit::ChangedOnDisk, ""},
        {"unreadable",
         [](EditFixture& f, SaveEdit&, SaveEdit::Checks&) {
             fs::remove(f.ref.folder / "gameinfo.sav");
         },
         SaveEdit::Unreadable, ""},
        {"no room in the slot folder",
         [](EditFixture& f, SaveEdit&, SaveEdit::Checks& c) {
             fs::path slot = f.ref.folder;
             // Room is denied for the slot folder alone. The refusal must still come before the
             // backup, although the backup folder has space.
             c.has_room = [slot](const fs::path& p, std::uint64_t) { return p != slot; };
         },
         SaveEdit::NoRoom, ""},
    };
    for (const auto& c : cases) {
        EditFixture f;
        SaveEdit e = f.Open();
        // A valid pending edit keeps Apply from returning NoChanges before it gets to the spoiled
        // condition.
        e.SetAttribute(0, Strength, 8);
        SaveEdit::Checks checks;
        c.setup(f, e, checks);
        // Read after setup, so the replaced file is the baseline in the case that changes the
        // disk. It stays empty when setup removed the file, and the comparison below is skipped.
        Bytes disk_before = fs::exists(f.ref.folder / "gameinfo.sav")
                                ? ReadFile(f.ref.folder / "gameinfo.sav")
                                : Bytes{};
        Bytes edited_before = e.edited.bytes();
        EXPECT_EQ(e.Apply(checks), c.result) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(e.error, c.error) << c.what;
        }
        EXPECT_FALSE(e.backup) << c.what;
        EXPECT_TRUE(ListSlotBackups(f.ref.backup_folder).empty()) << c.what;
        // A refusal must not cost the user the pending edits.
        EXPECT_EQ(e.edited.bytes(), edited_before) << c.what;
        if (!disk_before.empty()) {
            EXPECT_EQ(ReadFile(f.ref.folder / "gameinfo.sav"), disk_before) << c.what;
        }
    }
}

TEST(SaveEdit, GameLockHeldThroughTheWrite) {
    EditFixture f;
    SaveEdit e = f.Open();
    e.SetAttribute(0, Strength, 8);
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool held_at_rename = false;
    SaveEdit::Checks checks;
    // Moving held out leaves Apply with the sole reference, so watch expires exactly when Apply
    // lets go. The conversion to a void pointer shares the same count.
    checks.hold_game_lock = [&]() -> std::shared_ptr<void> {
        auto h = std::move(held);
        return h;
    };
    sys::SetFaultHook([&](sys::Op op) {
        // Returning 0 lets the operation go ahead; the hook just observes. A later rename
        // overwrites the result of an earlier one, so the last rename decides.
        if (op == sys::Op::Rename) held_at_rename = !watch.expired();
        return 0;
    });
    EXPECT_EQ(e.Apply(checks), SaveEdit::Applied);
    // The hook refers to locals of this test and must not outlive them.
    sys::SetFaultHook(nullptr);
    EXPECT_TRUE(held_at_rename);
    EXPECT_TRUE(watch.expired());  // released when Apply returned
}

TEST(SaveEdit, GameStartingDuringTheBackup) {
    EditFixture f;
    SaveEdit e = f.Open();
    e.SetAttribute(0, Strength, 8);
    int asked = 0;
    SaveEdit::Checks checks;
    // Answers no the first time and yes from then on, as if the game started between the two
    // questions.
    checks.game_running = [&] { return ++asked > 1; };
    EXPECT_EQ(e.Apply(checks), SaveEdit::GameRunning);
    // Unlike the refusals above, this one comes after the backup, which is kept; the save itself
    // is still the old one.
    EXPECT_EQ(ListSlotBackups(f.ref.backup_folder).size(), 1u);
    EXPECT_EQ(ReadFile(f.ref.folder / "gameinfo.sav"), f.files[1].bytes);
}

}  // namespace
}  // namespace mb::save
