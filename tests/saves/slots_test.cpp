/*
 * Finds save slots on disk and reads, imports and converts them. Listing turns folders into slot
 * entries; InspectSlot reads a folder into memory and converts it to a target revision there, and
 * CommitSlot checks that result again before writing it. ConvertSlot changes a slot in place after
 * a backup. The tests build small slots in temporary directories, alter one thing and compare the
 * error text or the bytes.
 */
#include "saves/slots.h"

#include <gtest/gtest.h>

#include "saves/backup.h"
#include "saves/fixtures.h"
#include "saves/sys.h"

namespace mb::save {
namespace {

using testing::GameInfoShape;
using testing::MakeGameInfo;
using testing::MakeLevelFile;
using testing::MakeSaveName;
using testing::MakeSlot;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteSlot;
namespace fs = std::filesystem;

TEST(SlotListing, CaseLinksAndNames) {
    TempDir dir;
    fs::path root = dir / "saves" / "savegame";
    // The root mixes two usable slots with folders that must be skipped: a linked file, a linked
    // folder, a folder without gameinfo.sav and game25, whose number is out of range.
    fs::create_directories(root / "GAME03");
    WriteFile(root / "GAME03" / "GAMEINFO.SAV", MakeGameInfo());
    WriteSlot(root / "game05", MakeSlot({}, "Fifth"));
    fs::create_directories(root / "game06");
    fs::create_symlink(root / "game05" / "gameinfo.sav", root / "game06" / "gameinfo.sav");
    fs::create_directory_symlink(root / "game05", root / "game07");
    fs::create_directories(root / "game08");  // no gameinfo.sav
    WriteSlot(root / "game25", MakeSlot());
    auto slots = ListSlots(dir / "saves");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].index, 3);
    // folder_name is the normalized lower-case name, while folder keeps the spelling on disk,
    // which a case-sensitive file system needs to open it.
    EXPECT_EQ(slots[0].folder_name, "game03");
    EXPECT_EQ(slots[0].folder.filename(), "GAME03");
    // There is no gameinfo.dat in this folder; the slot is still listed, with an empty name.
    EXPECT_EQ(slots[0].save_name, "");
    EXPECT_EQ(slots[0].modified.size(), 16u);
    EXPECT_EQ(slots[1].index, 5);
    EXPECT_EQ(slots[1].save_name, "Fifth");
    fs::create_directory_symlink(root, dir / "linkroot");
    // A root that is itself a link gives no slots, though the same folder lists two when reached
    // directly.
    EXPECT_TRUE(ListSlotsIn(dir / "linkroot").empty());
    // Without a match the name comes back as it was asked for, so a caller can use the path for a
    // new file.
    EXPECT_EQ(FileNoCase(root, "Nothing"), root / "Nothing");
    EXPECT_EQ(GameInfoPath(root / "GAME03"), root / "GAME03" / "GAMEINFO.SAV");
}

TEST(SlotListing, SaveNames) {
    TempDir dir;
    struct Case {
        Bytes bytes;
        std::string name;
    };
    // Reading stops at the zero byte, so the x is dropped; the control byte becomes a question
    // mark and the trailing spaces go, which leaves "Keep?It".
    Bytes keep = {'K', 'e', 'e', 'p', 0x01, 'I', 't', ' ', ' ', 0, 'x'};
    // Names are cut at 256 bytes, so 300 letters without a terminator do not run on. In the last
    // case below, the two bytes of one UTF-8 letter become two question marks.
    Bytes long_name(300, 'n');
    const Case cases[] = {{keep, "Keep?It"},
                          {long_name, std::string(256, 'n')},
                          {Bytes{}, ""},
                          {Bytes{0, 'a'}, ""},
                          {Bytes{0xC3, 0xA9}, "??"}};
    for (const auto& c : cases) {
        WriteFile(dir / "gameinfo.dat", c.bytes);
        EXPECT_EQ(ReadSaveName(dir.path()), c.name);
    }
}

TEST(SlotListing, PickedFolders) {
    TempDir dir;
    // A picked folder may be a slot itself, a save root or an installation with such a root
    // inside. A slot whose folder name carries no number gets index -1 and an empty folder_name.
    WriteSlot(dir / "Game12", MakeSlot({}, "Twelve"));
    auto one = SlotsInFolder(dir / "Game12");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].index, 12);
    EXPECT_EQ(one[0].folder_name, "game12");
    EXPECT_EQ(one[0].save_name, "Twelve");
    WriteSlot(dir / "backup", MakeSlot());
    auto other = SlotsInFolder(dir / "backup");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].index, -1);
    EXPECT_EQ(other[0].folder_name, "");
    WriteSlot(dir / "install" / "SAVEGAME" / "game03", MakeSlot());
    WriteSlot(dir / "install" / "SAVEGAME" / "game07", MakeSlot());
    auto game = SlotsInFolder(dir / "install");
    ASSERT_EQ(game.size(), 2u);
    EXPECT_EQ(game[1].index, 7);
    EXPECT_EQ(SlotsInFolder(dir / "install" / "SAVEGAME").size(), 2u);
    fs::create_directory(dir / "empty");
    EXPECT_TRUE(SlotsInFolder(dir / "empty").empty());
}

TEST(InspectSlot, ConvertsInMemoryAndChecksConsistency) {
    TempDir dir;
    GameInfoShape old_rev;
    old_rev.revision = V1_3;
    WriteSlot(dir / "s13", MakeSlot(old_rev, "Old"));
    SlotImport to105 = InspectSlot(dir / "s13", V1_05);
    ASSERT_TRUE(to105.ok) << to105.error;
    EXPECT_EQ(to105.revision, V1_3);
    // Three files carry a revision: gameinfo.sav and two level files. gameinfo.dat has none, which
    // is why the loop below skips names that are not save files.
    EXPECT_EQ(to105.converted, 3);
    EXPECT_EQ(to105.save_name, "Old");
    for (const auto& f : to105.files) {
        if (!IsSaveFileName(f.name)) continue;
        EXPECT_EQ(RevisionOf(f.bytes), V1_05) << f.name;
    }
    EXPECT_EQ(ReadFile(dir / "s13" / "gameinfo.sav"), MakeGameInfo(old_rev));  // only read

    WriteSlot(dir / "s105", MakeSlot());
    // The count covers files that really changed: zero when the slot already has the target
    // revision, and three again in the other direction.
    EXPECT_EQ(InspectSlot(dir / "s105", V1_05).converted, 0);
    EXPECT_EQ(InspectSlot(dir / "s105", V1_3).converted, 3);

    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        std::string error;
    };
    // Each case adds, replaces or removes one file in a valid 1.05 slot. The two names differ in
    // case alone, so they could not be told apart by a lookup that ignores case.
    const Case cases[] = {
        {"two names", [](const fs::path& d) { WriteFile(d / "GameInfo.sav", MakeGameInfo()); },
         "the slot holds two files named gameinfo.sav"},
        {"mixed",
         [](const fs::path& d) { WriteFile(d / "level09.sav", MakeLevelFile(2, 2, V1_3)); },
         "the slot mixes saves of two versions"},
        {"unknown header", [](const fs::path& d) { WriteFile(d / "level02.sav", "1234"); },
         "level02.sav is not a save of a known version"},
        {"no gameinfo", [](const fs::path& d) { fs::remove(d / "gameinfo.sav"); },
         "the slot has no gameinfo.sav"},
        {"bad gameinfo",
         [](const fs::path& d) { WriteFile(d / "gameinfo.sav", MakeLevelFile(2, 2)); },
         "the file is shorter than a saved party"},
    };
    for (const auto& c : cases) {
        TempDir d;
        WriteSlot(d / "s", MakeSlot());
        c.make(d / "s");
        SlotImport r = InspectSlot(d / "s", V1_05);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        // A failed inspection hands back no files, so a caller cannot commit half a slot by
        // mistake.
        EXPECT_TRUE(r.files.empty());
    }
    fs::create_directory(dir / "none");
    EXPECT_EQ(InspectSlot(dir / "none", V1_05).error, "the slot has no gameinfo.sav");
}

TEST(CommitSlot, RechecksBeforeWriting) {
    TempDir dir;
    WriteSlot(dir / "src", MakeSlot());
    SlotImport imp = InspectSlot(dir / "src", V1_05);
    ASSERT_TRUE(imp.ok);
    // These copies are damaged after a good inspection, to show that CommitSlot does not rely on
    // the earlier result: the files are 1.05 but the target now says 1.3.
    SlotImport stale = imp;
    stale.target = V1_3;
    EXPECT_EQ(CommitSlot(stale, dir / "dst", dir / "bk", "e", "s", "import"),
              "the save is not of the version asked for");
    SlotImport broken = imp;
    for (auto& f : broken.files)
        if (f.name == "gameinfo.sav") f.bytes.resize(100);
    EXPECT_EQ(CommitSlot(broken, dir / "dst", dir / "bk", "e", "s", "import"),
              "the save is not valid");
    // A default SlotImport is not ok and is refused as never read.
    SlotImport failed;
    EXPECT_EQ(CommitSlot(failed, dir / "dst", dir / "bk", "e", "s", "import"),
              "the save was not read successfully");
    // Free space equal to the reserve is not enough, because the reserve has to remain on top of
    // what the save takes.
    sys::SetSpaceHook([](const fs::path&) { return std::optional<std::uint64_t>(kReserveBytes); });
    EXPECT_EQ(CommitSlot(imp, dir / "dst", dir / "bk", "e", "s", "import"),
              "there is not enough free disk space");
    sys::SetSpaceHook(nullptr);
    // The refusals above must not leave even an empty destination folder behind.
    EXPECT_FALSE(fs::exists(dir / "dst"));
    EXPECT_EQ(CommitSlot(imp, dir / "dst", dir / "bk", "e", "s", "import"), std::nullopt);
    EXPECT_EQ(Snapshot(dir / "dst"), imp.files);
}

TEST(ConvertSlot, RewritesOnlyRevisionBytesWithBackup) {
    TempDir dir;
    GameInfoShape shape;
    shape.revision = V1_3;
    auto files = MakeSlot(shape);
    WriteSlot(dir / "slot", files);
    EXPECT_EQ(ConvertSlot(dir / "slot", V1_05, dir / "bk", "e", "game00"), std::nullopt);
    auto after = Snapshot(dir / "slot");
    ASSERT_EQ(after.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The expected bytes are the original ones with just the revision set, so a change
        // anywhere else in a file fails the comparison.
        Bytes expect = files[i].bytes;
        if (IsSaveFileName(files[i].name)) SetRevision(&expect, V1_05);
        EXPECT_EQ(after[i].bytes, expect) << files[i].name;
    }
    auto backups = ListSlotBackups(dir / "bk");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, "convert");
    // Nothing to convert: nothing written, no new backup.
    EXPECT_EQ(ConvertSlot(dir / "slot", V1_05, dir / "bk", "e", "game00"), std::nullopt);
    EXPECT_EQ(ListSlotBackups(dir / "bk").size(), 1u);
    // And back again gives the very bytes the slot started with.
    EXPECT_EQ(ConvertSlot(dir / "slot", V1_3, dir / "bk", "e", "game00"), std::nullopt);
    EXPECT_EQ(Snapshot(dir / "slot"), files);
}

}  // namespace
}  // namespace mb::save
