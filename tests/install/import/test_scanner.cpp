/*
 * Walks small temporary trees with the discovery scanner and checks which folders it lists, what
 * it counts and what it records. All cases but the last go through Scan, which gathers the folders
 * reported to the progress callback beside the result, so a test can compare the order and
 * identity of folders with the totals. The last case runs the scanner directly, because it reads
 * the findings and path lists that the scanner object itself holds. Each tree has to stay in place
 * until its walk has ended.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "install/discovery/path_keys.h"
#include "install/discovery/scanner.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;
using mb::discovery::Scanner;

struct Walk {
    mb::DiscoveryResult result;
    std::vector<fs::path> listed;
};

Walk Scan(const fs::path& root, mb::DiscoveryOptions options = {}) {
    Walk w;
    // Replaces a progress callback set by the caller; the other options, such as cancelled, pass
    // through unchanged. The callback and the scanner both write into w, so the walk has to finish
    // before w is returned.
    options.progress = [&](const mb::DiscoveryProgress& p) { w.listed.push_back(p.path); };
    Scanner s(mb::discovery::Canonical(root), options, w.result);
    s.Run();
    return w;
}

TEST(Scanner, DepthLimit) {
    TempDir dir;
    fs::create_directories(dir / "1/2/3/4/5");
    Walk w = Scan(dir.path());
    EXPECT_EQ(w.result.folders_searched, 6u);
    EXPECT_FALSE(w.result.depth_limited);  // level 5 is listed and has no subfolder
    // The sixth level changes the flag but not the count: the root plus levels 1 to 5 still make 6
    // folders, and the one found below level 5 marks the walk as cut short.
    fs::create_directories(dir / "1/2/3/4/5/6");
    w = Scan(dir.path());
    EXPECT_EQ(w.result.folders_searched, 6u);
    EXPECT_TRUE(w.result.depth_limited);
}

TEST(Scanner, FolderLimitOnAGeneratedTree) {
    TempDir dir;
    for (int i = 0; i < 20000; ++i) fs::create_directory(dir / ("f" + std::to_string(i)));
    Walk w = Scan(dir.path());  // 20,001 folders with the root
    EXPECT_EQ(w.result.folders_searched, 20000u);
    EXPECT_TRUE(w.result.folder_limited);
    // Now 19,999 subfolders and the root make exactly 20,000. The flag has to stay false, since it
    // tells that a folder was left out, not that the count reached the limit.
    fs::remove(dir / "f0");
    w = Scan(dir.path());
    EXPECT_EQ(w.result.folders_searched, 20000u);
    EXPECT_FALSE(w.result.folder_limited);
}

TEST(Scanner, LinksNeverLeaveAndNoFolderIsListedTwice) {
    TempDir dir, outside;
    fs::create_directories(dir / "a/inner");
    fs::create_directories(outside / "x");
    // Three links lead back into the tree, two to a/inner and one to the root, which would loop if
    // followed blindly; the fourth leads outside.
    fs::create_directory_symlink(dir / "a/inner", dir / "to_inner");
    fs::create_directory_symlink(dir / "a/inner", dir / "a/again");
    fs::create_directory_symlink(outside.path(), dir / "away");
    fs::create_directory_symlink(dir.path(), dir / "a/up");
    WriteFile(outside / "x/MB.EXE", Bytes("x"));
    Walk w = Scan(dir.path());
    std::set<std::string> keys;
    for (const fs::path& p : w.listed)
        EXPECT_TRUE(keys.insert(mb::discovery::KeyOf(p)).second) << p;
    EXPECT_EQ(w.result.folders_searched, 3u);  // root, a, a/inner
    // Just the link to the outside counts as skipped. The three with targets inside add neither a
    // folder nor a skip.
    EXPECT_EQ(w.result.skipped_links, 1u);
}

TEST(Scanner, WalkOrderAndCancel) {
    TempDir dir;
    // Needs a file system that tells case apart, or "b" and "B" would be one folder. The expected
    // order is by byte value, capitals first.
    for (const char* n : {"b", "a", "B", "A"}) fs::create_directory(dir / n);
    Walk w = Scan(dir.path());
    std::vector<std::string> names;
    // Starts at 1 because entry 0 is the root.
    for (size_t i = 1; i < w.listed.size(); ++i) names.push_back(w.listed[i].filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a", "b"}));
    int calls = 0;
    mb::DiscoveryOptions options;
    // Answers false twice and true from the third call on, so the walk ends with two folders
    // searched.
    options.cancelled = [&] { return ++calls > 2; };
    w = Scan(dir.path(), options);
    EXPECT_TRUE(w.result.cancelled);
    EXPECT_EQ(w.result.folders_searched, 2u);
}

TEST(Scanner, UnreadableFolderCountsOnce) {
    TempDir dir;
    fs::create_directories(dir / "locked/x");
    fs::create_directories(dir / "open/y");
    chmod((dir / "locked").c_str(), 0);
    // Permission bits do not stop a privileged user, so the test asks whether the folder can still
    // be read and skips its checks in that case.
    bool readable = access((dir / "locked").c_str(), R_OK) == 0;
    Walk w = Scan(dir.path());
    // Restored before the skip below, so that the temporary tree can be deleted on either path.
    chmod((dir / "locked").c_str(), 0700);
    if (readable) GTEST_SKIP() << "running with permission to read every folder";
    EXPECT_EQ(w.result.unreadable_folders, 1u);
    EXPECT_EQ(w.result.folders_searched, 4u);  // root, locked, open, open/y
}

TEST(Scanner, WhatTheWalkRecords) {
    TempDir dir;
    const SyntheticGame& g = Game();
    WriteFile(dir / "inst/PATCH/MB_V12.EXE", g.exe12);
    WriteTree(dir / "patchfiles", g.Patch());
    WriteFile(dir / "loose/MB_V12.EXE", g.exe12);
    WriteFile(dir / "disc/cd/data/mb.exe", Bytes("x"));
    WriteFile(dir / "copy/DATA/MB.EXE", Bytes("x"));
    WriteFile(dir / "copy/DATA/master", Bytes("x"));
    // Near misses stand among the real names: "p12.zip" lacks the MB prefix and "game.iso.part"
    // ends in another suffix, so neither may show up in the lists below.
    for (const char* n : {"MB_P12.ZIP", "mb_p12 (1).zip", "MB_V12_fix.zip", "p12.zip", "GAME.IMG",
                          "game.inst", "x.gog", ".iso", "game.iso.part", "mbdemo.exe"})
        WriteText(dir / "files" / n, "x");
    for (int i = 0; i < 70; ++i)
        WriteText(dir / "progs" / ("p" + std::to_string(100 + i) + ".exe"), "x");
    mb::DiscoveryResult result;
    Scanner s(mb::discovery::Canonical(dir.path()), {}, result);
    s.Run();
    // at() throws when the walk recorded nothing for the folder, so a lost finding fails the test
    // instead of comparing against an empty one.
    auto finding = [&](const fs::path& p) { return s.findings.at(mb::discovery::KeyOf(p)); };
    EXPECT_TRUE(finding(dir / "inst").has_exe);
    EXPECT_EQ(finding(dir / "loose").patched_exe, dir / "loose/MB_V12.EXE");
    EXPECT_TRUE(finding(dir / "disc").has_cd);
    EXPECT_TRUE(finding(dir / "copy").is_cd);
    EXPECT_TRUE(finding(dir / "files").is_demo);
    EXPECT_EQ(s.cd_folders, (std::vector<fs::path>{dir / "disc/cd"}));
    std::vector<std::string> patches, images;
    for (const auto& p : s.patches) patches.push_back(p.filename().string());
    for (const auto& p : s.images) images.push_back(p.filename().string());
    EXPECT_EQ(patches, (std::vector<std::string>{"mb_p12 (1).zip", "MB_V12_fix.zip", "MB_P12.ZIP",
                                                 "patchfiles"}));
    EXPECT_EQ(images, (std::vector<std::string>{"x.gog", "game.inst", "GAME.IMG", ".iso"}));
    // 70 programs were written, p100 to p169, and the list stops at 64.
    ASSERT_EQ(s.installers.size(), 64u);
    EXPECT_EQ(s.installers[0].filename(), "p169.exe");  // descending names within a folder
}

}  // namespace
