/*
 * Checks which folders count as update workspaces and when they may be deleted. A workspace is
 * recognized by its place directly in the temporary folder, its name prefix and an exact owner.txt
 * marker, and removal is refused for a folder that fails this. The fixture moves TMPDIR to a
 * private folder, so each test builds its own good and bad candidates there. The last test covers
 * the cleanup by age.
 */
#include "update/workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "tests/update/temp_folder.h"

namespace qrv::update {
namespace {
namespace fs = std::filesystem;

// Points the system's temporary folder at a private one for the test.
class WorkspaceTest : public ::testing::Test {
   protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Copied at once, because setenv may invalidate the pointer getenv returned. had_ tells an
        // unset variable from an empty one for TearDown.
        saved_ = old ? old : "";
        had_ = old != nullptr;
        tmp_ = fs::canonical(outer_.path());
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Creates a folder with a marker, by default the right one. The temporary stream closes at the
    // end of its statement, so the marker is on disk when this returns.
    fs::path Make(const std::string& name, const std::string& marker = "mirebrook-recomp") {
        fs::path p = tmp_ / name;
        fs::create_directories(p);
        std::ofstream(p / "owner.txt", std::ios::binary) << marker;
        return p;
    }
    test::TempFolder outer_;
    fs::path tmp_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(WorkspaceTest, MarkerRules) {
    fs::path good = tmp_ / "mirebrook-update-1";
    fs::create_directory(good);
    ASSERT_TRUE(MarkUpdateWorkspace(good));
    EXPECT_TRUE(IsUpdateWorkspace(good));
    EXPECT_TRUE(IsUpdateWorkspace(Make("mirebrook-update-")));
    // One character short of the prefix, whereas the bare prefix above is enough.
    EXPECT_FALSE(IsUpdateWorkspace(Make("mirebrook-updat")));
    // The marker must match as a whole; one trailing newline spoils it.
    EXPECT_FALSE(IsUpdateWorkspace(Make("mirebrook-update-2", "mirebrook-recomp\n")));
    EXPECT_FALSE(IsUpdateWorkspace(Make("mirebrook-update-3", "other")));
    fs::path no_marker = tmp_ / "mirebrook-update-4";
    fs::create_directory(no_marker);
    EXPECT_FALSE(IsUpdateWorkspace(no_marker));
    fs::path linked_marker = tmp_ / "mirebrook-update-5";
    fs::create_directory(linked_marker);
    // The linked text is right, but the marker itself must not be a link.
    fs::create_symlink(good / "owner.txt", linked_marker / "owner.txt");
    EXPECT_FALSE(IsUpdateWorkspace(linked_marker));
    // Marked and named correctly, but one level too deep below the temporary folder.
    fs::path elsewhere = tmp_ / "sub" / "mirebrook-update-6";
    fs::create_directories(elsewhere);
    MarkUpdateWorkspace(elsewhere);
    EXPECT_FALSE(IsUpdateWorkspace(elsewhere));
    fs::create_directory_symlink(elsewhere, tmp_ / "mirebrook-update-7");
    EXPECT_FALSE(IsUpdateWorkspace(tmp_ / "mirebrook-update-7"));
    EXPECT_FALSE(IsUpdateWorkspace(fs::path("mirebrook-update-1")));
    // None of the refused folders is ever removed.
    EXPECT_FALSE(RemoveUpdateFolder(no_marker));
    EXPECT_TRUE(fs::exists(no_marker));
    EXPECT_FALSE(RemoveUpdateFolder(tmp_ / "mirebrook-update-7"));
    EXPECT_TRUE(fs::exists(elsewhere / "owner.txt"));
}

TEST_F(WorkspaceTest, GuardedRemoval) {
    fs::path ws = Make("mirebrook-update-9");
    fs::create_directories(ws / "staging" / "a");
    std::ofstream(ws / "staging" / "a" / "f") << "x";
    // A target that is already missing counts as removed.
    EXPECT_TRUE(RemoveUpdateFolder(ws / "staging" / "missing"));
    // A link anywhere in the tree, or between workspace and target, stops the removal.
    fs::path outside = tmp_ / "keep";
    fs::create_directory(outside);
    std::ofstream(outside / "precious") << "x";
    fs::create_directory_symlink(outside, ws / "staging" / "a" / "out");
    EXPECT_FALSE(RemoveUpdateFolder(ws / "staging"));
    // This path runs through the link, so removing it would delete a file outside the workspace.
    EXPECT_FALSE(RemoveUpdateFolder(ws / "staging" / "a" / "out" / "precious"));
    EXPECT_FALSE(RemoveUpdateFolder(ws));
    // A refused removal must leave even plain files beside the link, so the tree has to be checked
    // before anything is deleted.
    EXPECT_TRUE(fs::exists(ws / "staging" / "a" / "f"));
    // fs::remove deletes the link itself, not the folder it points to, which clears the way for
    // the removals below.
    fs::remove(ws / "staging" / "a" / "out");
    EXPECT_FALSE(RemoveUpdateFolder(outside));
    EXPECT_TRUE(fs::exists(outside / "precious"));
    EXPECT_TRUE(RemoveUpdateFolder(ws / "staging" / "a"));
    EXPECT_FALSE(fs::exists(ws / "staging" / "a"));
    EXPECT_TRUE(RemoveUpdateFolder(ws));
    EXPECT_FALSE(fs::exists(ws));
    EXPECT_TRUE(fs::exists(outside / "precious"));
}

TEST_F(WorkspaceTest, StaleCleanupKeepsRecentAndBackedUpWorkspaces) {
    auto now = fs::file_time_type::clock::now();
    fs::path old_empty = Make("mirebrook-update-old");
    // An empty backup folder does not protect an old workspace; a single file in it does.
    fs::create_directory(old_empty / "backup");
    fs::path old_backup = Make("mirebrook-update-backup");
    fs::create_directory(old_backup / "backup");
    std::ofstream(old_backup / "backup" / "f") << "x";
    fs::path recent = Make("mirebrook-update-recent");
    fs::path foreign = tmp_ / "mirebrook-update-foreign";
    fs::create_directory(foreign);
    // The times are set last, since adding an entry to a folder renews its time. 25 and 23 hours
    // lie on either side of the 24-hour limit, and the foreign folder is old but has no marker.
    fs::last_write_time(old_empty, now - std::chrono::hours(25));
    fs::last_write_time(old_backup, now - std::chrono::hours(25));
    fs::last_write_time(recent, now - std::chrono::hours(23));
    fs::last_write_time(foreign, now - std::chrono::hours(25));
    // With the flag already set, the cleanup must leave even the removable workspace in place.
    std::atomic<bool> cancel{true};
    RemoveStaleUpdateWorkspaces(now - std::chrono::hours(24), &cancel);
    EXPECT_TRUE(fs::exists(old_empty));
    cancel = false;
    RemoveStaleUpdateWorkspaces(now - std::chrono::hours(24), &cancel);
    EXPECT_FALSE(fs::exists(old_empty));
    EXPECT_TRUE(fs::exists(old_backup / "backup" / "f"));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(foreign));
}

}  // namespace
}  // namespace qrv::update
