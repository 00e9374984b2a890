/*
 * Exercises the replacement of one save file and of a whole slot folder, with file operations made
 * to fail at chosen points. The fault hook is asked about an operation and answers with an errno
 * to make it fail or 0 to let it run. A slot replacement checks the files and the old slot, makes
 * a backup, then swaps the folders in one step or, where that is unsupported, with two renames,
 * and cleans up last. The tests compare the slot and the backups folder afterwards, so lost data
 * and leftover working folders both show.
 */
#include "saves/replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "saves/fixtures.h"
#include "saves/game_info.h"
#include "saves/sys.h"

namespace mb::save {
namespace {

using testing::GameInfoShape;
using testing::MakeGameInfo;
using testing::MakeSlot;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteSlot;
namespace fs = std::filesystem;

class FaultFree : public ::testing::Test {
   protected:
    // Runs even when an ASSERT ends a test early, so a fault can't leak into the next test.
    void TearDown() override { sys::SetFaultHook(nullptr); }
    // Fails the n-th call of the given kind (1-based) with err.
    void FailNth(sys::Op op, int n, int err) {
        // The lambda captures by value and its call operator is const, so the counter sits behind
        // a shared pointer, which copies of the hook share.
        auto count = std::make_shared<int>(0);
        // The counter moves only for op itself, so n counts calls of that kind. Just the n-th
        // fails; later ones go through.
        sys::SetFaultHook([=](sys::Op o) { return o == op && ++*count == n ? err : 0; });
    }
};

// Hidden names are included, so leftover working folders show up in the counts. A missing folder
// gives an empty list, as ec takes the error.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

using WriteAtomically = FaultFree;

TEST_F(WriteAtomically, ReplacesAndValidates) {
    TempDir dir;
    Bytes old_bytes = MakeGameInfo();
    WriteFile(dir / "gameinfo.sav", old_bytes);
    GameInfoShape shape;
    shape.x = 9;
    Bytes new_bytes = MakeGameInfo(shape);
    // A regular file under the temporary name does not block the write, unlike the folder and the
    // link in the next test.
    WriteFile(dir / "gameinfo.sav.tmp", "left by a crash");
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", new_bytes, ValidGameInfo), std::nullopt);
    EXPECT_EQ(ReadFile(dir / "gameinfo.sav"), new_bytes);
    EXPECT_FALSE(fs::exists(dir / "gameinfo.sav.tmp"));

    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes(10), ValidGameInfo),
              "write refused: the file is shorter than a saved party");
    // A validator may refuse without giving a reason; the message then falls back to "invalid
    // save".
    SaveValidator silent = [](const Bytes&, std::string*) { return false; };
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", old_bytes, silent),
              "write refused: invalid save");
    EXPECT_EQ(ReadFile(dir / "gameinfo.sav"), new_bytes);

    int calls = 0;
    // The validator runs twice, on the bytes to be written and again on the written save. The
    // second refusal comes after the file was replaced, so the save ends up holding old_bytes, the
    // content passed to this call.
    SaveValidator second_refuses = [&](const Bytes&, std::string* e) {
        if (++calls == 1) return true;
        *e = "no";
        return false;
    };
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", old_bytes, second_refuses),
              "the written save failed validation: no");
    EXPECT_EQ(ReadFile(dir / "gameinfo.sav"), old_bytes);
}

TEST_F(WriteAtomically, TemporaryNameTakenOrUnwritable) {
    TempDir dir;
    Bytes old_bytes = MakeGameInfo();
    WriteFile(dir / "gameinfo.sav", old_bytes);
    fs::create_directory(dir / "gameinfo.sav.tmp");
    // With no validator even a single byte is acceptable, so the temporary name is what fails
    // here.
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes{1}, nullptr),
              "the temporary file's name is taken");
    fs::remove(dir / "gameinfo.sav.tmp");
    fs::create_symlink(dir / "elsewhere", dir / "gameinfo.sav.tmp");
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes{1}, nullptr),
              "the temporary file's name is taken");
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    fs::remove(dir / "gameinfo.sav.tmp");

    // Write, sync and rename fail in turn. The checks after the third failure cover all three: the
    // save keeps its old bytes and no temporary copy stays behind.
    FailNth(sys::Op::Write, 1, ENOSPC);
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes{1}, nullptr),
              "could not write the temporary copy");
    FailNth(sys::Op::Fsync, 1, EIO);
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes{1}, nullptr),
              "could not write the temporary copy");
    FailNth(sys::Op::Rename, 1, EROFS);
    EXPECT_EQ(WriteFileAtomically(dir / "gameinfo.sav", Bytes{1}, nullptr),
              "could not replace the save: " + std::string(std::strerror(EROFS)));
    EXPECT_EQ(ReadFile(dir / "gameinfo.sav"), old_bytes);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"gameinfo.sav"}));
    sys::SetFaultHook(nullptr);
    EXPECT_EQ(WriteFileAtomically(dir / "missing" / "gameinfo.sav", Bytes{1}, nullptr),
              "could not write the temporary copy");
}

using ReplaceSlot = FaultFree;

TEST_F(ReplaceSlot, RefusesBadFileListsBeforeTouchingAnything) {
    TempDir dir;
    WriteSlot(dir / "slot", MakeSlot());
    // 257 is one over the limit, and the numbered names rule out duplicates as the reason for the
    // refusal.
    std::vector<SlotFile> many(257, SlotFile{"x", {}});
    for (int i = 0; i < 257; ++i) many[i].name = "f" + std::to_string(i);
    EXPECT_EQ(ReplaceSlotFiles(many, dir / "slot", dir / "bk", "e", "s", "import"),
              "the save slot holds too many files");
    EXPECT_EQ(ReplaceSlotFiles({{"a/b", {}}}, dir / "slot", dir / "bk", "e", "s", "import"),
              "not a save file: a/b");
    EXPECT_EQ(ReplaceSlotFiles({{"big", Bytes(kMaxSlotFileBytes + 1)}}, dir / "slot", dir / "bk",
                               "e", "s", "import"),
              "not a save file: big");
    fs::create_directory(dir / "slot" / "sub");
    EXPECT_EQ(ReplaceSlotFiles(MakeSlot(), dir / "slot", dir / "bk", "e", "s", "import"),
              "the save slot holds something that is not a save file: sub");
    // The backups folder was not even created, so these refusals came before the backup step.
    EXPECT_FALSE(fs::exists(dir / "bk"));
    WriteFile(dir / "file", "x");
    EXPECT_EQ(ReplaceSlotFiles(MakeSlot(), dir / "file", dir / "bk", "e", "s", "import"),
              "the save slot is not a folder");
    fs::create_directory_symlink(dir / "slot", dir / "linked");
    EXPECT_EQ(ReplaceSlotFiles(MakeSlot(), dir / "linked", dir / "bk", "e", "s", "import"),
              "the save slot is not a folder");
}

TEST_F(ReplaceSlot, ReplacesWithOneBackupAndNoLeftovers) {
    TempDir dir;
    auto old_files = MakeSlot();
    WriteSlot(dir / "slot", old_files);
    GameInfoShape shape;
    shape.floor = 10;
    auto new_files = MakeSlot(shape, "New");
    // With one file fewer, merely copying over the old slot would leave the dropped file behind
    // and fail the comparison below.
    new_files.pop_back();
    EXPECT_EQ(ReplaceSlotFiles(new_files, dir / "slot", dir / "bk", "e", "s", "import"),
              std::nullopt);
    EXPECT_EQ(Snapshot(dir / "slot"), new_files);
    auto entries = Entries(dir / "bk");
    ASSERT_EQ(entries.size(), 1u);
    auto backups = ListSlotBackups(dir / "bk");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].reason, "import");
    auto copy = Snapshot(backups[0].folder);
    // The backup keeps its own backup.meta beside the copied files, so that entry is taken out
    // before comparing.
    copy.erase(std::remove_if(copy.begin(), copy.end(),
                              [](const SlotFile& f) { return f.name == "backup.meta"; }),
               copy.end());
    EXPECT_EQ(copy, old_files);
}

TEST_F(ReplaceSlot, NewAndEmptySlots) {
    TempDir dir;
    auto files = MakeSlot();
    fs::path slot = dir / "saves" / "savegame" / "game04";
    // Missing parent folders are created. A slot that is missing or empty has nothing to preserve,
    // so no backup appears in either case.
    EXPECT_EQ(ReplaceSlotFiles(files, slot, dir / "bk", "e", "game04", "import"), std::nullopt);
    EXPECT_EQ(Snapshot(slot), files);
    EXPECT_TRUE(Entries(dir / "bk").empty());
    fs::create_directory(dir / "emptyslot");
    EXPECT_EQ(ReplaceSlotFiles(files, dir / "emptyslot", dir / "bk", "e", "s", "import"),
              std::nullopt);
    EXPECT_EQ(Snapshot(dir / "emptyslot"), files);
    EXPECT_TRUE(Entries(dir / "bk").empty());
}

TEST_F(ReplaceSlot, SlotThatCannotBeMovedStaysWithItsBackup) {
    TempDir dir;
    auto old_files = MakeSlot();
    WriteSlot(dir / "slot", old_files);
    // The backup's own rename (within the backups folder) works; moving the slot does not.
    auto renames = std::make_shared<int>(0);
    sys::SetFaultHook([=](sys::Op o) {
        if (o == sys::Op::Exchange) return EXDEV;
        return o == sys::Op::Rename && ++*renames > 1 ? EXDEV : 0;
    });
    EXPECT_EQ(ReplaceSlotFiles(MakeSlot({}, "New"), dir / "slot", dir / "bk", "e", "s", "import"),
              "the save slot is in use and could not be replaced");
    EXPECT_EQ(Snapshot(dir / "slot"), old_files);
    // The backup is kept although the replacement failed, and a single entry means the prepared
    // new copy was removed.
    EXPECT_EQ(Entries(dir / "bk").size(), 1u);
    EXPECT_EQ(ListSlotBackups(dir / "bk").size(), 1u);
}

TEST_F(ReplaceSlot, WithoutFolderSwapTheTwoRenamesAreUsed) {
    TempDir dir;
    WriteSlot(dir / "slot", MakeSlot());
    auto new_files = MakeSlot({}, "New");
    // A file system that cannot swap two folders answers EINVAL.
    sys::SetFaultHook([](sys::Op o) { return o == sys::Op::Exchange ? EINVAL : 0; });
    EXPECT_EQ(ReplaceSlotFiles(new_files, dir / "slot", dir / "bk", "e", "s", "import"),
              std::nullopt);
    EXPECT_EQ(Snapshot(dir / "slot"), new_files);
    EXPECT_EQ(Entries(dir / "bk").size(), 1u);
}

TEST_F(ReplaceSlot, InterruptedBetweenRenamesIsRecovered) {
    TempDir dir;
    auto old_files = MakeSlot();
    WriteSlot(dir / "slot", old_files);
    // No swap, the slot is moved aside, then the move of the new copy fails and so does the
    // move back: both folders must stay so that the slot can be put back.
    auto count = std::make_shared<int>(0);
    // Rename 3 moves the new copy in and rename 4 moves the old slot back; with >= both fail. With
    // == 3 the old slot would return and leave nothing to recover.
    sys::SetFaultHook([=](sys::Op o) {
        if (o == sys::Op::Exchange) return EINVAL;
        // Rename 1 names the backup, 2 moves the slot aside.
        return o == sys::Op::Rename && ++*count >= 3 ? EIO : 0;
    });
    EXPECT_EQ(ReplaceSlotFiles(MakeSlot({}, "New"), dir / "slot", dir / "bk", "e", "s", "import"),
              "could not put the new copy of the save in place");
    sys::SetFaultHook(nullptr);
    EXPECT_FALSE(fs::exists(dir / "slot"));
    EXPECT_EQ(ListSlotBackups(dir / "bk").size(), 1u);  // reachable while the slot is missing
    // Recovery brings back the old slot, not the new copy, and leaves only the backup in the
    // folder. With the slot in place again, a second call has nothing to do and returns false.
    EXPECT_TRUE(RecoverInterruptedReplacement(dir / "slot", dir / "bk"));
    EXPECT_EQ(Snapshot(dir / "slot"), old_files);
    EXPECT_EQ(Entries(dir / "bk").size(), 1u);
    EXPECT_FALSE(RecoverInterruptedReplacement(dir / "slot", dir / "bk"));
    // A slot the player removed is not brought back by a stale set-aside folder alone.
    fs::create_directory(dir / "bk" / ".replaced-20260101-000000-000");
    WriteFile(dir / "bk" / ".replaced-20260101-000000-000" / "gameinfo.sav", "old");
    fs::remove_all(dir / "slot");
    EXPECT_FALSE(RecoverInterruptedReplacement(dir / "slot", dir / "bk"));
    EXPECT_FALSE(fs::exists(dir / "slot"));
}

TEST_F(ReplaceSlot, RestoreChecksOwnershipAndContents) {
    TempDir dir;
    auto old_files = MakeSlot();
    WriteSlot(dir / "slot", old_files);
    // The backup belongs to "e", "game00" and the folder bk. The first three restores below each
    // get one of these wrong.
    auto b = CreateSlotBackup(dir / "bk", dir / "slot", "e", "game00", "edit", nullptr);
    ASSERT_TRUE(b);
    auto new_files = MakeSlot({}, "Changed");
    fs::remove_all(dir / "slot");
    WriteSlot(dir / "slot", new_files);

    const std::string other = "the backup belongs to another save slot";
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "e", "game01", ValidGameInfo), other);
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "x", "game00", ValidGameInfo), other);
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "elsewhere", "e", "game00", ValidGameInfo),
              other);
    SaveValidator refuse = [](const Bytes&, std::string* e) {
        *e = "broken";
        return false;
    };
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "e", "game00", refuse),
              "the backup is not a valid save: broken");
    EXPECT_EQ(Snapshot(dir / "slot"), new_files);

    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "e", "game00", ValidGameInfo),
              std::nullopt);
    EXPECT_EQ(Snapshot(dir / "slot"), old_files);
    // A restore replaces the slot too, so it backs up the current files first. The list starts
    // with the newest, which puts "restore" ahead of "edit".
    auto list = ListSlotBackups(dir / "bk");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].reason, "restore");
    EXPECT_EQ(Entries(dir / "bk").size(), 2u);

    Bytes level = ReadFile(b->folder / "level07.sav");
    // Flipping one bit keeps the file size, so only a check of the contents can notice it.
    level[20] ^= 1;
    WriteFile(b->folder / "level07.sav", level);
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "e", "game00", ValidGameInfo),
              "a backup file changed: level07.sav");
}

TEST_F(ReplaceSlot, RestoreNeedsRoom) {
    TempDir dir;
    WriteSlot(dir / "slot", MakeSlot());
    auto b = CreateSlotBackup(dir / "bk", dir / "slot", "e", "s", "edit", nullptr);
    ASSERT_TRUE(b);
    // Free space equal to the reserve leaves nothing for the files themselves. The hook is set
    // after the backup was made, so the shortage affects the restore alone.
    sys::SetSpaceHook([](const fs::path&) { return std::optional<std::uint64_t>(kReserveBytes); });
    EXPECT_EQ(RestoreSlotBackup(*b, dir / "slot", dir / "bk", "e", "s", ValidGameInfo),
              "there is not enough free disk space to restore");
    // The fixture clears only the fault hook, so this one has to be cleared here.
    sys::SetSpaceHook(nullptr);
}

}  // namespace
}  // namespace mb::save

namespace mb::save {
namespace {

// The order of the changing calls of one replacement: every rename reaches the disk (a sync
// follows it) before anything is removed, and old files go only after the last rename.
TEST_F(ReplaceSlot, RenamesAreSyncedBeforeAnythingIsRemoved) {
    for (bool swap : {true, false}) {
        TempDir dir;
        WriteSlot(dir / "slot", MakeSlot());
        std::vector<sys::Op> ops;
        sys::SetFaultHook([&ops, swap](sys::Op op) {
            ops.push_back(op);
            return !swap && op == sys::Op::Exchange ? EINVAL : 0;
        });
        ASSERT_EQ(
            ReplaceSlotFiles(MakeSlot({}, "New"), dir / "slot", dir / "bk", "e", "s", "import"),
            std::nullopt);
        // The hook holds a reference to ops, so it must be gone before ops is destroyed at the end
        // of this round.
        sys::SetFaultHook(nullptr);
        bool unsynced_rename = false;
        // ops.size() stands for "no removal seen", so the last check fails if nothing was removed
        // at all.
        std::size_t last_rename = 0, first_unlink = ops.size();
        for (std::size_t i = 0; i < ops.size(); ++i) {
            // A refused swap changes nothing on disk, so Exchange counts as a rename only in the
            // round that allows it.
            if (ops[i] == sys::Op::Rename || (swap && ops[i] == sys::Op::Exchange)) {
                unsynced_rename = true;
                last_rename = i;
            } else if (ops[i] == sys::Op::Fsync) {
                unsynced_rename = false;
            } else if (ops[i] == sys::Op::Unlink || ops[i] == sys::Op::Rmdir) {
                // Rename, Fsync, Unlink passes; Rename, Unlink fails, because after a crash the
                // removal could have reached the disk while the rename had not.
                EXPECT_FALSE(unsynced_rename)
                    << "removal right after an unsynced rename, swap " << swap;
                first_unlink = std::min(first_unlink, i);
            }
        }
        EXPECT_GT(first_unlink, last_rename) << swap;
        EXPECT_LT(first_unlink, ops.size()) << "the set-aside files are removed, swap " << swap;
    }
}

}  // namespace
}  // namespace mb::save
