/*
 * Exercises the replacement of an installed AppImage on real files, with real child processes that
 * are killed or hold locks. The fixture keeps the installed program in its own folder and the
 * download outside it, so a listing of that folder reveals leftovers. A swap records itself in a
 * journal beside the program, and recovery uses that journal to end at the old or the new program.
 * After a successful swap the caller must finish it, which keeps or undoes the change; the apply
 * function also starts the new program and rolls back if that fails.
 */
#include "update/appimage_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/update/fixtures.h"
#include "tests/update/temp_folder.h"
#include "update/process_launch.h"

namespace qrv::update {
namespace {
namespace fs = std::filesystem;

using test::FakeAppImage;
using test::ReadFile;
using test::WriteFile;

// Directory iteration includes dot files, so a forgotten journal, temporary or backup shows up
// here. A set makes the comparison independent of directory order.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

class SwapTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // Links in the temporary path are resolved first, because the replaceability check insists
        // on a resolved path.
        folder_ = fs::canonical(temp_.path()) / "apps";
        fs::create_directory(folder_);
        // Set explicitly so the result does not depend on the umask; a folder that others can
        // write to is refused.
        fs::permissions(folder_, fs::perms(0755));
        installed_ = folder_ / "Mirebrook.AppImage";
        downloaded_ = fs::canonical(temp_.path()) / "update.AppImage";
        // Both are the same runnable program with a different tag at the end, so contents tell
        // them apart while either can be started.
        old_ = FakeAppImage("OLD");
        new_ = FakeAppImage("NEW-PROGRAM");
        WriteFile(installed_, old_);
        // The download is deliberately not executable. The kill test later expects 0755 on the
        // installed file, so the swap cannot simply carry this mode over.
        WriteFile(downloaded_, new_, fs::perms(0600));
        journal_ = folder_ / JournalName("Mirebrook.AppImage");
    }
    std::string Installed() const { return ReadFile(installed_); }
    // The expected listing once a swap or recovery is complete: the program and nothing beside it.
    std::set<std::string> OnlyInstalled() const { return {"Mirebrook.AppImage"}; }

    test::TempFolder temp_;
    fs::path folder_, installed_, downloaded_, journal_;
    std::string old_, new_;
};

TEST_F(SwapTest, KilledAtEveryStepRecoversToTheOldOrTheNewProgram) {
    struct Case {
        const char* step;
        bool new_expected;
    };
    // The rename is the dividing line. A kill reported at journal, copy or backup must lead back
    // to the old program, while one at rename or replaced must keep the new one.
    const Case cases[] = {{"journal", false},
                          {"copy", false},
                          {"backup", false},
                          {"rename", true},
                          {"replaced", true}};
    for (const auto& c : cases) {
        // A round that ends with the new program would otherwise spoil the next. The download is
        // not rewritten, so the rounds rely on a killed swap leaving it in place.
        WriteFile(installed_, old_);
        // A separate process is killed so that no destructor or cleanup code runs and the kernel
        // drops its locks, as in a real crash.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AppImageSwap swap;
            std::string error;
            SwapAppImage(downloaded_, installed_, swap, error, [&](const char* step) {
                // SIGKILL cannot be caught, so the child stops exactly inside the named step.
                if (std::string(step) == c.step) ::raise(SIGKILL);
            });
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the named step is never reported, the child exits with status 3 instead of dying by
        // signal, and the round fails here rather than passing without a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.step;
        // The journal has to exist at every kill point, since recovery has nothing else that tells
        // it which files belong to the swap.
        EXPECT_TRUE(fs::exists(journal_)) << c.step;
        std::string error;
        EXPECT_TRUE(RecoverAppImageSwap(installed_, error)) << c.step << ": " << error;
        EXPECT_EQ(Installed(), c.new_expected ? new_ : old_) << c.step;
        EXPECT_EQ(Names(folder_), OnlyInstalled()) << c.step;
        EXPECT_TRUE(fs::status(installed_).permissions() == fs::perms(0755)) << c.step;
    }
}

TEST_F(SwapTest, RecoveryPutsTheBackupBackWhenTheInstalledNameIsGone) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AppImageSwap swap;
        std::string error;
        SwapAppImage(downloaded_, installed_, swap, error, [](const char* step) {
            if (std::string(step) == "backup") ::raise(SIGKILL);
        });
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // With the installed name gone, the backup is the copy recovery must restore. Discarding it as
    // a leftover would leave the user without a program.
    fs::remove(installed_);
    std::string error;
    EXPECT_TRUE(RecoverAppImageSwap(installed_, error)) << error;
    EXPECT_EQ(Installed(), old_);
    EXPECT_EQ(Names(folder_), OnlyInstalled());
}

TEST_F(SwapTest, ForeignOrInvalidJournalsAreLeftAlone) {
    const std::string tmp = ".Mirebrook.AppImage.qrv-update-1-0.tmp";
    const std::string backup = ".Mirebrook.AppImage.qrv-update-1-0.backup";
    // Each text breaks one rule: the journal names a different AppImage, the temporary name
    // contains a folder, or the backup name does not follow the update pattern. Acting on such
    // names could delete or rename files that do not belong to the swap.
    const std::string journals[] = {
        "appimage=Other.AppImage\ntemporary=" + tmp + "\nbackup=" + backup + "\nstate=copy\n",
        "appimage=Mirebrook.AppImage\ntemporary=x/" + tmp + "\nbackup=" + backup + "\nstate=copy\n",
        "appimage=Mirebrook.AppImage\ntemporary=" + tmp + "\nbackup=notes.txt\nstate=copy\n",
    };
    for (const auto& text : journals) {
        WriteFile(journal_, text, fs::perms(0600));
        // A real file under the temporary name makes it visible if recovery acts on a journal it
        // should refuse.
        WriteFile(folder_ / tmp, "partial");
        std::string error;
        EXPECT_FALSE(RecoverAppImageSwap(installed_, error));
        EXPECT_EQ(error,
                  "The update journal next to the AppImage is not valid; nothing was changed.");
        AppImageSwap swap;
        // A new swap must refuse as well, rather than overwrite a journal it cannot understand.
        EXPECT_FALSE(SwapAppImage(downloaded_, installed_, swap, error));
        EXPECT_EQ(error,
                  "The update journal next to the AppImage is not valid; nothing was changed.");
        EXPECT_EQ(ReadFile(journal_), text);
        EXPECT_TRUE(fs::exists(folder_ / tmp));
        EXPECT_EQ(Installed(), old_);
    }
}

TEST_F(SwapTest, AJournalLockedByAnotherProcessIsNotTouched) {
    const std::string tmp = ".Mirebrook.AppImage.qrv-update-1-0.tmp";
    WriteFile(journal_,
              "appimage=Mirebrook.AppImage\ntemporary=" + tmp +
                  "\nbackup=.Mirebrook.AppImage.qrv-update-1-0.backup\nstate=copy\n",
              fs::perms(0600));
    WriteFile(folder_ / tmp, "partial");
    // The first pipe tells the parent that the lock is held; the second keeps the child alive, and
    // the lock with it, until the parent closes its end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);  // never outlives a test that failed before releasing it
        ::close(ready[0]);
        ::close(release[1]);
        // An flock belongs to the open file description, so the child opens the journal itself and
        // the lock disappears when it exits.
        int fd = ::open(journal_.c_str(), O_RDWR);
        ::flock(fd, LOCK_EX);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);  // ends when the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c;
    // Blocks until the lock is held. The parent has closed its own write end, so a child that dies
    // early yields 0 here instead of a hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::string error;
    // A locked journal means that another process is at work, so recovery reports success with no
    // error and changes nothing. A swap in the same situation has to fail.
    EXPECT_TRUE(RecoverAppImageSwap(installed_, error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(fs::exists(folder_ / tmp));
    EXPECT_TRUE(fs::exists(journal_));
    AppImageSwap swap;
    EXPECT_FALSE(SwapAppImage(downloaded_, installed_, swap, error));
    EXPECT_EQ(error, "Another update of this AppImage is already running.");
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    // The child has been reaped and its lock is gone, so the same journal is now recovered: the
    // partial file goes, and the backup that was never made is no obstacle.
    EXPECT_TRUE(RecoverAppImageSwap(installed_, error)) << error;
    EXPECT_EQ(Names(folder_), OnlyInstalled());
}

TEST_F(SwapTest, InstallStartsTheNewProgramAndKeepsIt) {
    // Written outside the program's folder so that it does not disturb the listing below.
    fs::path out = temp_.path() / "started.txt";
    ::setenv("FAKE_APPIMAGE_OUT", out.c_str(), 1);
    ::setenv("APPIMAGE", "/should/not/reach", 1);
    std::string error;
    // The fake program exits at once with status 0, and that still counts as a successful start.
    bool ok = ApplyAppImageUpdate(downloaded_, installed_, {"--log", ""}, error);
    ::unsetenv("FAKE_APPIMAGE_OUT");
    ::unsetenv("APPIMAGE");
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Installed(), new_);
    EXPECT_EQ(Names(folder_), OnlyInstalled());
    // The empty argument arrives as its own [] and is not dropped. The dash shows that APPIMAGE
    // was removed from the child's environment, while FAKE_APPIMAGE_OUT got through. The file is
    // opened for appending, so a second start would add a second line.
    EXPECT_EQ(ReadFile(out), "started [--log] [] appimage=-\n");
}

TEST_F(SwapTest, ANewProgramThatFailsAtOnceIsRolledBack) {
    ::setenv("FAKE_APPIMAGE_EXIT", "3", 1);
    std::string error;
    // Status 3 from the fake program must undo the swap and appear in the message.
    bool ok = ApplyAppImageUpdate(downloaded_, installed_, {}, error, 5000);
    ::unsetenv("FAKE_APPIMAGE_EXIT");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "The updated program stopped at once (status 3).");
    EXPECT_EQ(Installed(), old_);
    EXPECT_EQ(Names(folder_), OnlyInstalled());
}

TEST_F(SwapTest, ANewProgramThatCannotStartIsRolledBack) {
    // These 64 bytes carry the ELF and AppImage marks but are otherwise zero. They pass the check
    // for an AppImage, so the failure comes from trying to run them, after the file was swapped.
    std::string broken(64, '\0');
    // The literal is split because E is a hex digit: "\x7fELF" would read \x7fE as one escape.
    broken.replace(0, 4,
                   "\x7f"
                   "ELF");
    broken[8] = 'A';
    broken[9] = 'I';
    broken[10] = 2;
    WriteFile(downloaded_, broken);
    std::string error;
    EXPECT_FALSE(ApplyAppImageUpdate(downloaded_, installed_, {}, error));
    // Just the beginning is compared, since the number in parentheses is the system's error code.
    EXPECT_EQ(error.rfind("Could not start the program (", 0), 0u) << error;
    EXPECT_EQ(Installed(), old_);
    EXPECT_EQ(Names(folder_), OnlyInstalled());
}

TEST_F(SwapTest, RefusalsBeforeAnythingChanges) {
    std::string error;
    AppImageSwap swap;
    std::string plain_elf = FakeAppImage("X");
    // Clearing the first byte of the AppImage mark leaves a working ELF program that is still
    // refused.
    plain_elf[8] = 0;
    WriteFile(downloaded_, plain_elf);
    EXPECT_FALSE(SwapAppImage(downloaded_, installed_, swap, error));
    EXPECT_EQ(error, "The downloaded update is not an AppImage.");
    WriteFile(downloaded_, new_);
    EXPECT_FALSE(SwapAppImage(installed_, installed_, swap, error));
    EXPECT_EQ(error, "The update was downloaded over the installed AppImage.");
    EXPECT_FALSE(AppImageReplaceable(fs::path("Mirebrook.AppImage"), error));
    EXPECT_EQ(error, "The AppImage to update is not a regular file at a resolved path.");
    // The last digit, 7, gives other users write access, which would let them exchange files
    // during an update.
    fs::permissions(folder_, fs::perms(0757));
    EXPECT_FALSE(AppImageReplaceable(installed_, error));
    EXPECT_EQ(error,
              "The AppImage's folder is shared with other users. Move the AppImage to a folder of "
              "your own to update it.");
    // Root is not stopped by permission bits, so a read-only folder would not be refused for it.
    if (::geteuid() != 0) {
        fs::permissions(folder_, fs::perms(0555));
        EXPECT_FALSE(AppImageReplaceable(installed_, error));
        EXPECT_EQ(error,
                  "The AppImage's folder is not writable, so the AppImage cannot be replaced.");
    }
    // Restored so that APPDIR is the sole reason for the next refusal.
    fs::permissions(folder_, fs::perms(0755));
    ::setenv("APPDIR", folder_.c_str(), 1);
    // APPDIR names the folder where a running AppImage is mounted, and a program inside it is
    // refused.
    EXPECT_FALSE(AppImageReplaceable(installed_, error));
    EXPECT_EQ(error, "The AppImage's own read-only mount cannot be updated.");
    ::unsetenv("APPDIR");
    EXPECT_EQ(Installed(), old_);
}

TEST_F(SwapTest, NoFreeTemporaryNameLeavesNoJournal) {
    // Temporary names hold the process id and a counter. The swap runs in this same process, so
    // creating numbers 0 to 99 takes the names it would try.
    std::string pid = std::to_string(CurrentProcessId());
    for (int i = 0; i < 100; ++i)
        WriteFile(
            folder_ / (".Mirebrook.AppImage.qrv-update-" + pid + "-" + std::to_string(i) + ".tmp"),
            "");
    AppImageSwap swap;
    std::string error;
    EXPECT_FALSE(SwapAppImage(downloaded_, installed_, swap, error));
    EXPECT_EQ(error, "Cannot find a free temporary name next to the installed AppImage.");
    EXPECT_FALSE(fs::exists(journal_));
    // A failed swap hands back no open descriptors, so it does not keep the journal locked against
    // a later attempt.
    EXPECT_EQ(swap.folder_fd, -1);
    EXPECT_EQ(swap.journal_fd, -1);
}

TEST_F(SwapTest, FinishRollsBack) {
    AppImageSwap swap;
    std::string error;
    ASSERT_TRUE(SwapAppImage(downloaded_, installed_, swap, error)) << error;
    // The new program is already in place before the swap is finished; what is still open is
    // whether it stays.
    EXPECT_EQ(Installed(), new_);
    // Passing false undoes the swap, and the old program returns from its backup.
    EXPECT_TRUE(FinishAppImageSwap(swap, false, error)) << error;
    EXPECT_EQ(Installed(), old_);
    EXPECT_EQ(Names(folder_), OnlyInstalled());
    // The first finish used up the swap, so a second one is refused even when it asks to keep the
    // program.
    EXPECT_FALSE(FinishAppImageSwap(swap, true, error));
    EXPECT_EQ(error, "No AppImage update is in progress.");
}

TEST(ProcessLaunch, CleanEnvironmentDropsOnlyExactNames) {
    // Strings in an array give the writable, stable char pointers that an environment block is
    // made of.
    std::string entries[] = {"APPIMAGE=/x",
                             "APPIMAGE_EXTRA=1",
                             "APPIMAGEX",
                             "OWD=/",
                             "ARGV0=a",
                             "APPDIR=/m",
                             "MIREBROOK_UPDATE_TEST_RELEASE_JSON=f",
                             "HOME=/h"};
    std::vector<char*> env;
    for (auto& e : entries) env.push_back(e.data());
    // A null pointer ends the block, as in environ.
    env.push_back(nullptr);
    // Names are compared up to the equals sign, so APPIMAGE does not take APPIMAGE_EXTRA with it,
    // and an entry without an equals sign is kept. The order is preserved.
    EXPECT_EQ(CleanEnvironment(env.data()),
              (std::vector<std::string>{"APPIMAGE_EXTRA=1", "APPIMAGEX", "HOME=/h"}));
}

TEST(ProcessLaunch, MissingProgramOrFolderIsReported) {
    std::string error;
    EXPECT_FALSE(LaunchApplication("/nonexistent/program", {}, {}, error, true));
    EXPECT_EQ(error, "Could not start the program (" + std::to_string(ENOENT) + ").");
    // The program exists here, so ENOENT comes from the working folder.
    EXPECT_FALSE(LaunchApplication(MB_FAKE_APPIMAGE, {}, "/nonexistent/folder", error, false));
    EXPECT_EQ(error, "Could not start the program (" + std::to_string(ENOENT) + ").");
    EXPECT_FALSE(LaunchUpdateHelper("h", "t", error));
}

}  // namespace
}  // namespace qrv::update
