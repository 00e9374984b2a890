/*
 * Builds small game folders and disc images, imports them into a prepared folder and checks the
 * copied files, the manifest, the refusals and what is left behind. An import fills a staging
 * folder, moves an existing destination to the backup, then moves the staged copy into its place.
 * Tests reach into that sequence through the callbacks: progress and cancel are passed to
 * ImportGame, while rename and game_running are set in the options. PreparedRoot supplies the
 * destination, staging and backup paths that several imports in one test share, so the state left
 * by one import is the input of the next. Planning, preserving user data and moving are also
 * called directly where a full import would hide the detail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms.h"
#include "host/platform/ini_file.h"
#include "host/platform/locks.h"
#include "import_fixture.h"
#include "install/discovery/discover.h"
#include "install/discovery/presentation.h"
#include "install/import/import_plan.h"
#include "install/import/import_transaction.h"
#include "install/versions/validation.h"

namespace {

using namespace mbtest;
using ::testing::HasSubstr;

// Chains the three public steps on each form: discovery yields the candidate, the candidate yields
// the options, and the imported folder must then validate as the same release. The form name is
// streamed into the checks because a failure inside the loop would otherwise not tell which form
// broke.
TEST(Import, EveryFormFromDiscoveryToAValidatedPreparedFolder) {
    for (const Form& form : Forms()) {
        TempDir dir, tmp;
        ScopedTmp env(tmp.path());
        PreparedRoot prepared;
        WriteForm(form, dir);
        mb::DiscoveryResult found = mb::DiscoverInstallations(dir / form.selection, {});
        auto ready = mb::ReadyCandidates(found);
        // Fatal on purpose: the next step dereferences ready[0], which does not exist when nothing
        // was found.
        ASSERT_EQ(ready.size(), 1u) << form.name;
        mb::ImportOptions options = mb::ImportOptionsFor(*ready[0], prepared.destination());
        options.staging = prepared.staging();
        found = {};  // the options keep the expanded media alive
        // The start values differ so that the later last == total check fails if progress is never
        // reported. On success the final call must report done equal to the total, and that total
        // must equal r.bytes.
        int64_t last = 0, total = -1;
        mb::ImportResult r = mb::ImportGame(options,
                                            [&](int64_t done, int64_t all, const std::string&) {
                                                last = done;
                                                total = all;
                                            },
                                            {});
        ASSERT_TRUE(r.ok) << form.name << ": " << r.message;
        EXPECT_EQ(r.version, form.release) << form.name;
        EXPECT_EQ(last, total) << form.name;
        EXPECT_EQ(r.bytes, total) << form.name;
        EXPECT_EQ(r.install_dir, prepared.destination());
        mb::InstallCheck check = mb::ValidateInstalled(prepared.destination());
        EXPECT_TRUE(check.ok) << form.name << ": " << check.message;
        EXPECT_EQ(check.id, form.release) << form.name;
        mb::IniFile manifest;
        ASSERT_TRUE(manifest.Load(prepared.destination() / "install.ini"));
        EXPECT_EQ(manifest.Get("install", "version"), form.release);
        EXPECT_EQ(manifest.Get("install", "files"), std::to_string(r.files));
        // A successful import cleans up after itself: staging is empty again and no backup
        // remains.
        EXPECT_TRUE(Listing(prepared.staging()).empty()) << form.name;
        EXPECT_FALSE(fs::exists(prepared.backup()));
    }
}

// Starts from an installation whose main executable is 1.05 with a 1.2 executable in PATCH. The
// manifest has to keep both facts: the release that was imported and the version the prepared
// folder runs as.
TEST(Import, CdReleasePlanAndManifest) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(false));
    // Written into the same tree, so the extra executable joins the installation instead of
    // forming a second source.
    WriteTree(dir / "game/PATCH", {{"MB_V12.EXE", Game().exe12}});
    mb::ImportResult r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<std::string> files = Listing(prepared.destination());
    EXPECT_THAT(files, ::testing::Contains("PATCH/MB_V12.EXE"));
    EXPECT_THAT(files, ::testing::Contains("PATCH/COMPAN02.S02"));
    EXPECT_THAT(files, ::testing::Contains("CD/MOVIES/INTRO.MVE"));
    EXPECT_THAT(files, ::testing::Not(::testing::Contains("CD/DATA/MB.EXE")));
    // The content is compared, not just the name: this script is one of the two that the manifest
    // lists as derived, joined by a bar.
    EXPECT_EQ(ReadFile(prepared.destination() / "PATCH/COMPAN24.S10"), Game().s10_new);
    mb::IniFile manifest;
    ASSERT_TRUE(manifest.Load(prepared.destination() / "install.ini"));
    EXPECT_EQ(manifest.Get("install", "scripts_derived"), "COMPAN02.S02|COMPAN24.S10");
    EXPECT_EQ(manifest.Get("install", "original_version"), "1.05");
    EXPECT_EQ(manifest.Get("install", "prepared_version"), "1.2");
    EXPECT_EQ(manifest.Get("install", "exe_sha256"), Digest(Game().exe105));
    // The hard disk part came from an installed folder here; the CD-only plan below is the case
    // where the flag is set.
    EXPECT_EQ(manifest.Get("install", "hd_from_cd"), "0");
    // The value changes with each run, so only its length can be checked.
    EXPECT_EQ(manifest.Get("install", "installed_at").size(), 19u);
}

// With only a disc image and a patch folder there is no installed hard disk part to copy, so the
// plan has to supply CONFIG itself. Only the plan is built; nothing is imported.
TEST(Import, CdOnlyPlanMakesTheHardDiskPartWithTheReleaseCaptions) {
    TempDir dir;
    WriteFile(dir / "ru.iso", TreeToIso(Game().Cd(false, true)));
    WriteTree(dir / "patch", Game().Patch());
    mb::InstallRoots roots;
    roots.image = dir / "ru.iso";
    roots.patch = dir / "patch";
    roots.cd_only = true;
    mb::ImportPlan plan;
    std::string error;
    ASSERT_TRUE(mb::BuildImportPlan(roots, &plan, &error)) << error;
    EXPECT_EQ(plan.version, "t-russian");
    // Guards the two indexed reads below, which would run past the end of a shorter plan.
    ASSERT_GE(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].destination, "PATCH/MB_V12.EXE");
    EXPECT_EQ(plan.files[1].destination, "CONFIG");
    // The generated CONFIG has no file behind it: its bytes are held in memory by the source, and
    // are read from there.
    std::string config(plan.files[1].source.data->begin(), plan.files[1].source.data->end());
    EXPECT_EQ(config, mb::InstallerConfig(false));  // the variant turns captions off
    EXPECT_TRUE(plan.hd_from_cd && plan.cd_from_image && plan.official_patch_added);
    // plan.bytes must match the entries exactly, because a total that is off would make progress
    // end short of or beyond the end.
    int64_t sum = 0;
    for (const auto& f : plan.files) sum += f.source.size;
    EXPECT_EQ(sum, plan.bytes);
    // A missing output plan is reported as a failure, not dereferenced.
    EXPECT_FALSE(mb::BuildImportPlan(roots, nullptr, &error));
}

// Two source names that differ only in case may map to one destination entry, since they would
// collide on a file system that ignores case. The sizes are summed over the surviving entries, so
// a dropped twin must not be counted in plan.bytes either.
TEST(Import, PlanDestinationsAreUniqueIgnoringCase) {
    TempDir dir;
    WriteTree(dir / "game", Game().Install(true));
    WriteText(dir / "game/CD/MOVIES/intro.mve", "twin");
    // The rule that leaves out CD/DATA/MB.EXE has to hold for other spellings of the name too.
    WriteText(dir / "game/CD/DATA/mb.Exe", "x");
    mb::ImportPlan plan;
    std::string error;
    ASSERT_TRUE(mb::BuildImportPlan(dir / "game", &plan, &error)) << error;
    int intro = 0;
    int64_t sum = 0;
    for (const auto& f : plan.files) {
        std::string name = f.destination.generic_string();
        // tolower is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char first.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        intro += name == "cd/movies/intro.mve";
        EXPECT_NE(name, "cd/data/mb.exe");
        sum += f.source.size;
    }
    EXPECT_EQ(intro, 1);
    EXPECT_EQ(sum, plan.bytes);
    // An installed source puts its main executable first and CONFIG second; the CD-only plan above
    // starts with PATCH/MB_V12.EXE instead.
    EXPECT_EQ(plan.files[0].destination, "MB.EXE");
    EXPECT_EQ(plan.files[1].destination, "CONFIG");

    fs::remove(dir / "game/CONFIG");
    EXPECT_FALSE(mb::BuildImportPlan(dir / "game", &plan, &error));
    EXPECT_EQ(error, "the installation is incomplete: CONFIG");
    // The error text is optional: the same failure with a null pointer must still return false
    // without writing through it.
    EXPECT_FALSE(mb::BuildImportPlan(dir / "game", &plan, nullptr));
}

// The second import replaces the whole folder, so whatever survives was carried over deliberately:
// the savegame tree, CONFIG and a top-level save, whose extension matches in any case. An
// unrelated file such as notes.txt is lost with the old folder.
TEST(Import, ReimportKeepsThePlayersData) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(true));
    ASSERT_TRUE(mb::ImportGame(FolderImport(dir / "game", prepared), {}, {}).ok);
    WriteText(prepared.destination() / "savegame/slot1/GAME.SAV", "save");
    WriteText(prepared.destination() / "CONFIG", "MUSIC_VOL=1\r\n");
    WriteText(prepared.destination() / "OLD.Sav", "top");
    WriteText(prepared.destination() / "notes.txt", "gone");
    mb::ImportResult r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ReadFile(prepared.destination() / "savegame/slot1/GAME.SAV"), Bytes("save"));
    EXPECT_EQ(ReadFile(prepared.destination() / "CONFIG"), Bytes("MUSIC_VOL=1\r\n"));
    EXPECT_EQ(ReadFile(prepared.destination() / "OLD.Sav"), Bytes("top"));
    EXPECT_FALSE(fs::exists(prepared.destination() / "notes.txt"));
    EXPECT_FALSE(fs::exists(prepared.backup()));

    mb::ImportOptions fresh = FolderImport(dir / "game", prepared);
    // With preservation off, the saves carried over by the previous import must disappear.
    fresh.preserve_user_data = false;
    ASSERT_TRUE(mb::ImportGame(fresh, {}, {}).ok);
    EXPECT_FALSE(fs::exists(prepared.destination() / "savegame"));
}

// The player's data is copied entry by entry without following links, even when a link
// appears after the destination was checked.
TEST(Import, PreservedDataNeverFollowsLinks) {
    TempDir dir, outside;
    WriteText(outside / "secret", "secret");
    WriteText(dir / "prev/savegame/a.sav", "a");
    // The link points at a readable file outside the folder, so a copy that followed it would
    // succeed and bring the outside content in.
    fs::create_symlink(outside / "secret", dir / "prev/savegame/b.sav");
    std::string error;
    EXPECT_FALSE(mb::import::PreserveUserData(dir / "prev", dir / "work", error));
    EXPECT_THAT(error, HasSubstr("cannot preserve " + (dir / "prev/savegame").string()));
    EXPECT_FALSE(fs::exists(dir / "work/savegame/b.sav"));
    // The first link has to go, otherwise it would cause the next failure and the dangling link
    // would not be tested. A check that follows links sees a dangling one as absent, so this
    // proves the entry itself is examined.
    fs::remove(dir / "prev/savegame/b.sav");
    fs::create_symlink(dir / "nowhere", dir / "prev/dangling.sav");
    EXPECT_FALSE(mb::import::PreserveUserData(dir / "prev", dir / "work2", error));
}

TEST(Import, RefusedDestinationsAndSources) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(true));
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    // The cases cover the folder that holds the lock file, a path ending in a dot, the root, a
    // parent that is a link, a .GIT component in any case, staging inside the destination, and a
    // destination inside the original installation. That last one has its own message.
    struct Case {
        fs::path destination;
        fs::path staging;
        std::string message;
    } cases[] = {
        {prepared.dir.path().string() + "/game/prepared/", prepared.staging(),
         "invalid import destination"},
        {prepared.dir / "game/.", prepared.staging(), "invalid import destination"},
        {"/", prepared.staging(), "invalid import destination"},
        {dir / "linked/edition", prepared.staging(), "invalid import destination"},
        {prepared.dir / "repo/.GIT/edition", prepared.staging(), "invalid import destination"},
        {prepared.destination(), prepared.destination() / "staging", "invalid import destination"},
        {dir / "game/prepared/x", prepared.staging(),
         "Cannot replace game files inside an original installation."},
    };
    for (const Case& k : cases) {
        mb::ImportOptions o = FolderImport(dir / "game", prepared);
        o.destination = k.destination;
        o.staging = k.staging;
        mb::ImportResult r = mb::ImportGame(o, {}, {});
        EXPECT_FALSE(r.ok) << k.destination;
        EXPECT_EQ(r.message, k.message) << k.destination;
    }
    // An installation inside the prepared folder it would replace.
    WriteTree(prepared.destination() / "src", Game().Install(true));
    // Replacing the destination would move the source away with it, so this is refused and the
    // message names the source folder.
    mb::ImportResult r =
        mb::ImportGame(FolderImport(prepared.destination() / "src", prepared), {}, {});
    EXPECT_EQ(r.message, "the folder to import is inside the folder the import replaces: " +
                             (prepared.destination() / "src").string());
    // A destination whose tree holds a link is refused after copying, and the copy is removed.
    fs::remove_all(prepared.destination());
    fs::create_directories(prepared.destination());
    // The destination holds nothing but this link, so the link alone must cause the refusal.
    fs::create_symlink(dir / "real", prepared.destination() / "l");
    r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
    EXPECT_EQ(r.message, "invalid import destination");
    EXPECT_TRUE(Listing(prepared.staging()).empty());
}

TEST(Import, LockGameAndCancel) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(true));
    {
        // The block limits how long the lock is held; the imports after it need it released.
        mb::FileLock held(prepared.dir / "game/prepared/import.lock");
        ASSERT_EQ(held.state, 0);
        mb::ImportResult r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
        EXPECT_TRUE(r.busy);
        EXPECT_EQ(
            r.message,
            "Another import or reinstallation is running. Wait for it to finish, then try again.");
    }
    mb::ImportOptions o = FolderImport(dir / "game", prepared);
    o.game_running = [] { return true; };
    EXPECT_EQ(mb::ImportGame(o, {}, {}).message, "The game is running. Close it before importing.");

    // The counter picks which cancel question is answered with yes. Stopping at the first gives
    // the general message and stopping at the second gives "cancelled", so callers should test
    // r.cancelled and not the text.
    int asks = 0;
    mb::ImportResult r =
        mb::ImportGame(FolderImport(dir / "game", prepared), {}, [&] { return ++asks == 1; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "import failed");
    asks = 0;
    r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, [&] { return ++asks == 2; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "cancelled");
    // Neither cancelled import may leave a destination, a staged copy or the lock file.
    EXPECT_FALSE(fs::exists(prepared.destination()));
    EXPECT_TRUE(Listing(prepared.staging()).empty());
    EXPECT_FALSE(fs::exists(prepared.dir / "game/prepared/import.lock"));
}

// Move returns an error code, so EXPECT_FALSE means success. Busy errors are retried, others are
// returned at once, and attempts is set afresh by each call: 3, then 50, then 1.
TEST(Import, MovesRetryOnlyWhileBusy) {
    mb::ImportOptions o;
    // Without this the fifty attempts below would really wait between tries.
    o.retry_delay_ms = 0;
    int calls = 0;
    o.rename = [&](const fs::path&, const fs::path&) {
        // Calls 1 and 2 report busy and call 3 succeeds, which gives the expected 3 attempts.
        return ++calls <= 2 ? std::make_error_code(std::errc::device_or_resource_busy)
                            : std::error_code();
    };
    int attempts = 0;
    EXPECT_FALSE(mb::import::Move(o, "a", "b", attempts));
    EXPECT_EQ(attempts, 3);
    o.rename = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::text_file_busy);
    };
    EXPECT_TRUE(mb::import::Move(o, "a", "b", attempts));
    // A file that stays busy is given up after 50 attempts, and the last error reaches the caller.
    EXPECT_EQ(attempts, 50);
    o.rename = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::permission_denied);
    };
    EXPECT_TRUE(mb::import::Move(o, "a", "b", attempts));
    EXPECT_EQ(attempts, 1);
}

TEST(Import, FailedCommitPutsThePreviousFolderBack) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(true));
    ASSERT_TRUE(mb::ImportGame(FolderImport(dir / "game", prepared), {}, {}).ok);
    WriteText(prepared.destination() / "savegame/s.sav", "kept");
    mb::ImportOptions o = FolderImport(dir / "game", prepared);
    o.rename = [](const fs::path& from, const fs::path& to) {
        // rfind with position 0 tests for a prefix. Staged copies are named install-..., so just
        // the commit move fails, while moving the old folder to the backup and back again really
        // happens.
        if (from.filename().string().rfind("install-", 0) == 0)
            return std::make_error_code(std::errc::permission_denied);
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    mb::ImportResult r = mb::ImportGame(o, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.message, ::testing::StartsWith("cannot commit the installation: "));
    EXPECT_THAT(r.message, ::testing::EndsWith("Your current installation was kept."));
    // 13 is the value of permission_denied on Linux, the error injected above. The detail must
    // also record that the rollback worked.
    EXPECT_THAT(r.detail,
                ::testing::StartsWith("step=commit operation=rename native_error=13 (generic: "));
    EXPECT_THAT(r.detail, ::testing::EndsWith(" rollback=restored previous=kept"));
    EXPECT_EQ(ReadFile(prepared.destination() / "savegame/s.sav"), Bytes("kept"));
    EXPECT_FALSE(fs::exists(prepared.backup()));
    EXPECT_TRUE(Listing(prepared.staging()).empty());
}

// Neither folder can be discarded here: the destination does not validate, and the backup may hold
// the last copy of the player's saves. The import stops in its cleanup step with both left as they
// were; native_error is 0 because a check failed, not a system call.
TEST(Import, InvalidFolderBesideABackupIsNotTouched) {
    TempDir dir;
    PreparedRoot prepared;
    WriteTree(dir / "game", Game().Install(true));
    WriteText(prepared.destination() / "broken", "x");
    WriteText(prepared.backup() / "savegame/s.sav", "old");
    mb::ImportResult r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.detail,
                ::testing::StartsWith("step=cleanup operation=verify native_error=0 (system: "));
    EXPECT_THAT(r.detail, ::testing::EndsWith("rollback=none previous=kept-in-backup"));
    EXPECT_TRUE(fs::exists(prepared.destination() / "broken"));
    EXPECT_TRUE(fs::exists(prepared.backup() / "savegame/s.sav"));
}

// An import killed at each stage (the child process ends on the spot), then a normal import:
// the next start settles what was left, and the player's save survives every time.
TEST(Import, InterruptedAtEveryStageTheNextImportRecovers) {
    enum Stage { Copying, AfterValidation, AfterBackup, AfterCommit };
    for (Stage stage : {Copying, AfterValidation, AfterBackup, AfterCommit}) {
        TempDir dir;
        PreparedRoot prepared;
        WriteTree(dir / "game", Game().Install(true));
        ASSERT_TRUE(mb::ImportGame(FolderImport(dir / "game", prepared), {}, {}).ok);
        WriteText(prepared.destination() / "savegame/slot/s.sav", "progress");

        // A child process is used so that the import can die without unwinding. _exit runs no
        // destructors, so staging and backup stay as they were and the child's copies of dir and
        // prepared do not clean up folders the parent still inspects.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            mb::ImportOptions o = FolderImport(dir / "game", prepared);
            int renames = 0;
            o.rename = [&](const fs::path& from, const fs::path& to) {
                std::error_code ec;
                // The real rename comes before the exit, so the stage is complete on disk when the
                // child dies. Rename 1 moves the old folder to the backup, rename 2 puts the
                // staged copy in place.
                fs::rename(from, to, ec);
                ++renames;
                if ((stage == AfterBackup && renames == 1) ||
                    (stage == AfterCommit && renames == 2))
                    _exit(0);
                return ec;
            };
            mb::ImportGame(
                o,
                [&](int64_t, int64_t, const std::string&) {
                    if (stage == Copying) _exit(0);
                },
                [&] {
                    // The manifest is written just before validation: the ask that finds it is
                    // the one after the copy has validated.
                    if (stage == AfterValidation)
                        for (const std::string& f : Listing(prepared.staging()))
                            if (f.find("install.ini") != std::string::npos) _exit(0);
                    // Never cancels: a cancelled import would clean up, which is not the
                    // interruption wanted here.
                    return false;
                });
            // Reached only if the import returned before its stage was hit. The parent requires
            // status 0, so a stage that never occurs fails the test instead of passing unnoticed.
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << stage;

        // Confirms the state each stage leaves: Copying and AfterValidation keep just the
        // destination, AfterBackup just the backup, and AfterCommit both.
        bool destination_there = fs::exists(prepared.destination());
        bool backup_there = fs::exists(prepared.backup());
        EXPECT_EQ(destination_there, stage != AfterBackup) << stage;
        EXPECT_EQ(backup_there, stage == AfterBackup || stage == AfterCommit) << stage;

        mb::ImportResult r = mb::ImportGame(FolderImport(dir / "game", prepared), {}, {});
        ASSERT_TRUE(r.ok) << stage << ": " << r.message;
        // After AfterBackup the save existed in the backup alone, so finding it here proves the
        // backup was used before it was removed.
        EXPECT_EQ(ReadFile(prepared.destination() / "savegame/slot/s.sav"), Bytes("progress"))
            << stage;
        EXPECT_FALSE(fs::exists(prepared.backup())) << stage;
        EXPECT_TRUE(mb::ValidateInstalled(prepared.destination()).ok) << stage;
    }
}

}  // namespace
