// Every slot-changing operation, stopped at each write, sync, rename and removal in turn, or
// refused at each write by a full disk: no save may be lost, and nothing listed as a backup may
// fail verification.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "saves/backup.h"
#include "saves/fixtures.h"
#include "saves/replace.h"
#include "saves/save_edit.h"
#include "saves/slots.h"
#include "saves/sys.h"
#include "saves/tokens.h"

namespace mb::save {
namespace {

using testing::GameInfoShape;
using testing::MakeSlot;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteSlot;
namespace fs = std::filesystem;

using Files = std::vector<SlotFile>;

// One slot-changing operation on a world built afresh for every run.
struct Scenario {
    std::string name;
    Files old_files;  // empty: the slot does not exist before
    // What the slot must hold, file for file, once the operation has run to its end.
    Files new_files;
    std::function<void(const fs::path&)> prepare;  // beyond writing old_files
    // Runs the operation; answers its error text, empty on success.
    std::function<std::string(const fs::path&)> run;
    // Makes the exchange of two folders fail with EINVAL, so that the operation has to take its
    // other route.
    bool swap_unsupported = false;
};

fs::path SlotOf(const fs::path& root) {
    return root / "saves" / "savegame" / "game00";
}
fs::path BackupsOf(const fs::path& root) {
    return root / "backups" / "gog-en" / "game00";
}

// Drops the record from a backup's files so that the rest can be compared directly with a slot.
Files WithoutMeta(Files files) {
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const SlotFile& f) { return f.name == kBackupMetaFile; }),
                files.end());
    return files;
}

// Touches save files only; the others must come through a conversion byte for byte.
Files Converted(Files files, SaveRevision to) {
    for (auto& f : files) {
        if (IsSaveFileName(f.name)) SetRevision(&f.bytes, to);
    }
    return files;
}

// Works out the expected gameinfo.sav without going through SaveEdit, so the apply scenario is
// checked against a separate result. The fixture keeps that file at index 1.
GameInfo Edited(const Files& files) {
    auto info = GameInfo::Parse(files[1].bytes, nullptr);
    info->WriteAttribute(0, Strength, 9);
    return *info;
}

// Builds each operation with the contents before and after it. The apply scenario must stay first,
// because RecoveryLeavesNoDebris picks it by index.
std::vector<Scenario> Scenarios() {
    std::vector<Scenario> out;
    const Files slot_a = MakeSlot({}, "Before");
    GameInfoShape other;
    other.floor = 10;
    const Files slot_b = MakeSlot(other, "Backed up");
    GameInfoShape old_rev;
    old_rev.revision = V1_3;
    const Files slot_13 = MakeSlot(old_rev, "Localized");

    {
        Scenario s;
        s.name = "apply";
        s.old_files = slot_a;
        s.new_files = slot_a;
        s.new_files[1].bytes = Edited(slot_a).bytes();
        s.run = [](const fs::path& root) -> std::string {
            SlotRef ref{"gog-en", "game00", SlotOf(root), BackupsOf(root)};
            std::string error;
            auto edit = SaveEdit::Open(ref, &error);
            if (!edit) return error;
            // The same change that Edited makes, so the slot must end up equal to new_files.
            edit->SetAttribute(0, Strength, 9);
            // The result number goes into the error text, where the disk-full test matches it, as
            // in "result 9: could not write the backup".
            auto result = edit->Apply({});
            return result == SaveEdit::Applied
                       ? ""
                       : "result " + std::to_string(result) + ": " + edit->error;
        };
        out.push_back(s);
    }
    // Operations that replace a whole folder run twice, with and without the exchange of folders.
    for (bool no_swap : {false, true}) {
        std::string suffix = no_swap ? " without folder swap" : "";
        {
            Scenario s;
            s.name = "convert" + suffix;
            s.old_files = slot_13;
            s.new_files = Converted(slot_13, V1_05);
            s.swap_unsupported = no_swap;
            s.run = [](const fs::path& root) {
                return ConvertSlot(SlotOf(root), V1_05, BackupsOf(root), "gog-en", "game00")
                    .value_or("");
            };
            out.push_back(s);
        }
        {
            Scenario s;
            s.name = "restore" + suffix;
            s.old_files = slot_a;
            s.new_files = slot_b;
            s.swap_unsupported = no_swap;
            // Prepare has already written slot_a. This puts slot_b in its place for as long as it
            // takes to back it up, then returns slot_a, so the backup differs from the slot it
            // will replace. The files are captured by value because the scenario outlives this
            // function.
            s.prepare = [slot_a, slot_b](const fs::path& root) {
                fs::remove_all(SlotOf(root));
                WriteSlot(SlotOf(root), slot_b);
                CreateSlotBackup(BackupsOf(root), SlotOf(root), "gog-en", "game00", "edit",
                                 nullptr);
                fs::remove_all(SlotOf(root));
                WriteSlot(SlotOf(root), slot_a);
            };
            s.run = [](const fs::path& root) -> std::string {
                auto list = ListSlotBackups(BackupsOf(root));
                if (list.empty()) return "no backup";
                // The list is newest first, so its last entry is the backup made during
                // preparation.
                return RestoreSlotBackup(list.back(), SlotOf(root), BackupsOf(root), "gog-en",
                                         "game00", ValidGameInfo)
                    .value_or("");
            };
            out.push_back(s);
        }
        {
            Scenario s;
            s.name = "import" + suffix;
            s.old_files = slot_a;
            // The source has revision 1.3, so this import also has to convert it.
            s.new_files = Converted(slot_13, V1_05);
            s.swap_unsupported = no_swap;
            s.prepare = [slot_13](const fs::path& root) {
                WriteSlot(root / "other" / "GAME05", slot_13);
            };
            s.run = [](const fs::path& root) -> std::string {
                SlotImport imp = InspectSlot(root / "other" / "GAME05", V1_05);
                if (!imp.ok) return imp.error;
                return CommitSlot(imp, SlotOf(root), BackupsOf(root), "gog-en", "game00", "import")
                    .value_or("");
            };
            out.push_back(s);
        }
    }
    {
        Scenario s;
        s.name = "import into a new slot";
        // old_files stays empty, so an operation that stops early must leave either no slot at all
        // or the complete new one.
        s.new_files = slot_a;
        s.prepare = [slot_a](const fs::path& root) {
            WriteSlot(root / "other" / "game02", slot_a);
        };
        s.run = [](const fs::path& root) -> std::string {
            SlotImport imp = InspectSlot(root / "other" / "game02", V1_05);
            return CommitSlot(imp, SlotOf(root), BackupsOf(root), "gog-en", "game00", "import")
                .value_or("");
        };
        out.push_back(s);
    }
    return out;
}

void Prepare(const Scenario& s, const fs::path& root) {
    // The parent folder exists in each scenario, even where the slot does not.
    fs::create_directories(root / "saves" / "savegame");
    if (!s.old_files.empty()) WriteSlot(SlotOf(root), s.old_files);
    if (s.prepare) s.prepare(root);
}

bool Holds(const fs::path& slot, const Files& files) {
    // Looks at the entry itself rather than its target, so a dangling link also counts as
    // something left behind.
    if (files.empty()) return !fs::exists(fs::symlink_status(slot));
    return fs::is_directory(slot) && Snapshot(slot) == files;
}

// Checks the invariants after the operation stopped; answers a description of what is wrong.
std::string Violation(const Scenario& s, const fs::path& root, bool after_recovery) {
    fs::path slot = SlotOf(root);
    auto backups = ListSlotBackups(BackupsOf(root));
    bool old_backed_up = false;
    for (const auto& b : backups) {
        // Whatever the listing shows must be usable, at every moment at which the operation can
        // stop.
        if (!b.readable) return "a damaged backup is listed: " + b.folder.filename().string();
        if (auto problem = VerifySlotBackup(b)) return "a listed backup fails: " + *problem;
        if (WithoutMeta(Snapshot(b.folder)) == s.old_files) old_backed_up = true;
    }
    // Half-changed contents match neither set, since the comparison covers names and bytes of all
    // files.
    if (Holds(slot, s.old_files) || Holds(slot, s.new_files)) return "";
    if (after_recovery) return "the slot holds neither its old nor its new contents";
    // Before recovery the slot may be missing or mixed as long as a verified backup holds the old
    // files. After recovery that is no longer enough.
    if (!s.old_files.empty() && old_backed_up) return "";
    return "the slot's old contents are lost";
}

// Runs the operation in a child process that kills itself at step n, then checks what is on disk,
// for n = 1, 2, 3 and so on. An operation with 40 steps is killed 40 times, and run 41 ends by
// itself, which finishes the loop.
void KillAtEachStep(const Scenario& s) {
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 2000) << s.name << ": the operation never ended";
        TempDir dir;
        Prepare(s, dir.path());
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int count = 0;
            bool no_swap = s.swap_unsupported;
            // Set in the child only, so the parent's checks and recovery run without faults.
            sys::SetFaultHook([&count, n, no_swap](sys::Op op) {
                // SIGKILL runs no destructors or handlers, so nothing gets a chance to tidy up.
                // The hook is asked before the step is carried out, so step n itself does not
                // happen.
                if (++count == n) ::kill(::getpid(), SIGKILL);
                return no_swap && op == sys::Op::Exchange ? EINVAL : 0;
            });
            std::string error = s.run(dir.path());
            ::_exit(error.empty() ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << s.name << ": failed without being stopped";
            EXPECT_TRUE(Holds(SlotOf(dir.path()), s.new_files)) << s.name;
            // Guards against an empty test: if the hook were not reached, the first run would
            // already end normally.
            EXPECT_GT(n, 5) << s.name;
            return;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string wrong = Violation(s, dir.path(), false);
        EXPECT_EQ(wrong, "") << s.name << ", stopped before step " << n;
        // Recovery works from the disk alone, as it would in a newly started program.
        RecoverSlot(SlotOf(dir.path()), BackupsOf(dir.path()));
        wrong = Violation(s, dir.path(), true);
        EXPECT_EQ(wrong, "") << s.name << ", stopped before step " << n << ", after recovery";
        // Later steps would probably fail in the same way, so one report per scenario is enough.
        if (!wrong.empty()) return;
    }
}

TEST(CrashSafety, StoppedAtEveryStepNoSaveIsLost) {
    // A fatal assertion returns from the helper only, so the remaining scenarios still run.
    for (const auto& s : Scenarios()) KillAtEachStep(s);
}

TEST(CrashSafety, RecoveryLeavesNoDebris) {
    // Stopped half-way through writing a backup and the temporary copy, the slot keeps its
    // contents and recovery removes what the stopped operation wrote.
    Scenario apply = Scenarios()[0];
    TempDir dir;
    Prepare(apply, dir.path());
    fs::create_directories(BackupsOf(dir.path()) / ".partial-20261221-101010-123");
    testing::WriteFile(BackupsOf(dir.path()) / ".partial-20261221-101010-123" / "gameinfo.sav",
                       "x");
    testing::WriteFile(SlotOf(dir.path()) / "gameinfo.sav.tmp", "half");
    // The slot was not moved, so there is nothing to put back and the answer is false, even though
    // leftovers are removed.
    EXPECT_FALSE(RecoverSlot(SlotOf(dir.path()), BackupsOf(dir.path())));
    EXPECT_EQ(Snapshot(SlotOf(dir.path())), apply.old_files);
    EXPECT_TRUE(fs::is_empty(BackupsOf(dir.path())));
}

// Unlike a kill, a failed write leaves the program running, so it has to clean up by itself.
// RecoverSlot is not called here.
TEST(CrashSafety, DiskFullLeavesEverySlotUnchanged) {
    const std::set<std::string> messages = {
        "result 9: could not write the backup",
        "result 10: could not write the temporary copy",
        "could not back up the current save first: could not write the backup",
        "could not prepare the new copy of the save",
    };
    for (const auto& s : Scenarios()) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 2000) << s.name;
            TempDir dir;
            Prepare(s, dir.path());
            int writes = 0;
            bool no_swap = s.swap_unsupported;
            sys::SetFaultHook([&writes, n, no_swap](sys::Op op) {
                // Counts writes alone; the other operations succeed, and the writes after the
                // refused one do too.
                if (op == sys::Op::Write && ++writes == n) return ENOSPC;
                return no_swap && op == sys::Op::Exchange ? EINVAL : 0;
            });
            std::string error = s.run(dir.path());
            // Removed before the checks and before the counter it refers to goes out of scope.
            sys::SetFaultHook(nullptr);
            // Success means that the operation made fewer than n writes, so each of them has been
            // refused once.
            if (error.empty()) {
                EXPECT_TRUE(Holds(SlotOf(dir.path()), s.new_files)) << s.name;
                break;
            }
            EXPECT_TRUE(messages.count(error)) << s.name << " at write " << n << ": " << error;
            EXPECT_TRUE(Holds(SlotOf(dir.path()), s.old_files)) << s.name << " at write " << n;
            // Asks for the strict check although no recovery ran: a backup alone does not make up
            // for a changed slot.
            EXPECT_EQ(Violation(s, dir.path(), true), "") << s.name << " at write " << n;
            // Nothing but finished backups is left behind.
            std::error_code ec;
            // With the error code the loop is simply empty if the backup folder was never made.
            for (const auto& e : fs::directory_iterator(BackupsOf(dir.path()), ec)) {
                EXPECT_TRUE(IsStamp(e.path().filename().string())) << e.path();
            }
            EXPECT_FALSE(fs::exists(SlotOf(dir.path()) / "gameinfo.sav.tmp"));
        }
    }
}

}  // namespace
}  // namespace mb::save
