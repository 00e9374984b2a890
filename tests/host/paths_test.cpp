#include "host/platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mbtest::TempDir;

TEST(Absolute, MakesRelativePathsAbsoluteAndNormal) {
    EXPECT_TRUE(mb::Absolute(fs::path()).empty());
    EXPECT_EQ(mb::Absolute("x/./y/../z"), fs::current_path() / "x" / "z");
    EXPECT_EQ(mb::Absolute("/a//b/./c/../d"), fs::path("/a/b/d"));
}

TEST(SafeMediaName, RefusesNamesThatSomeFileSystemCannotHold) {
    const char* refused[] = {"CON.txt", "com1", "LPT0.log", "conin$.dat", "name.",
                             "name ",   "a:b",  "a\tb",     "",           ".",
                             "..",      "a/b",  "a\\b",     "nul",        "x\x7f"};
    for (const char* name : refused) EXPECT_FALSE(mb::SafeMediaName(name)) << name;
    EXPECT_FALSE(mb::SafeMediaName(std::string(256, 'a')));
    const char* accepted[] = {"com10", "console", "con-x", "save 01.dat", "caf\xc3\xa9.txt", "lpt"};
    for (const char* name : accepted) EXPECT_TRUE(mb::SafeMediaName(name)) << name;
    EXPECT_TRUE(mb::SafeMediaName(std::string(255, 'a')));
}

TEST(IsPathInside, ComparesWholeComponentsOfCanonicalForms) {
    EXPECT_TRUE(mb::IsPathInside("/a/b/c", "/a/b"));
    EXPECT_FALSE(mb::IsPathInside("/a/b", "/a/b"));
    EXPECT_FALSE(mb::IsPathInside("/a/bc", "/a/b"));
    EXPECT_FALSE(mb::IsPathInside("/a/b/../c", "/a/b"));
    EXPECT_FALSE(mb::IsPathInside("", "/a"));
    EXPECT_FALSE(mb::IsPathInside("/a/b", ""));
    // A trailing separator names the folder itself, never something inside it.
    EXPECT_FALSE(mb::IsPathInside("/a/b/", "/a/b"));
    EXPECT_FALSE(mb::IsSafeRemovalTarget("/a/b/", "/a/b"));
}

TEST(IsPathInside, FollowsLinksOnBothSides) {
    TempDir t;
    fs::create_directories(t / "real/sub");
    fs::create_symlink(t / "real", t / "link");
    EXPECT_TRUE(mb::IsPathInside(t / "link/sub/file", t / "real"));
    EXPECT_TRUE(mb::IsPathInside(t / "real/sub", t / "link"));
    // A link inside the folder that points out of it does not count as inside.
    fs::create_directories(t / "outside");
    fs::create_symlink(t / "outside", t / "real/escape");
    EXPECT_FALSE(mb::IsPathInside(t / "real/escape/x", t / "real"));
}

TEST(IsSafeRemovalTarget, RefusesRootsAndTheFolderItself) {
    TempDir t;
    EXPECT_TRUE(mb::IsSafeRemovalTarget(t / "x", t.path()));
    EXPECT_FALSE(mb::IsSafeRemovalTarget(t.path(), t.path()));
    EXPECT_FALSE(mb::IsSafeRemovalTarget(t / "x/..", t.path()));
    EXPECT_FALSE(mb::IsSafeRemovalTarget("/", "/"));
    EXPECT_FALSE(mb::IsSafeRemovalTarget("/tmp", "/"));
    EXPECT_FALSE(mb::IsSafeRemovalTarget("", t.path()));
    EXPECT_FALSE(mb::IsSafeRemovalTarget(t / "x", ""));
}

TEST(HasLinkComponent, FindsLinksAnywhereOnTheExistingPart) {
    TempDir t;
    fs::create_directories(t / "a/b");
    fs::create_symlink(t / "a", t / "l");
    EXPECT_FALSE(mb::HasLinkComponent(t / "a/b/not/yet/there"));
    EXPECT_TRUE(mb::HasLinkComponent(t / "l"));
    EXPECT_TRUE(mb::HasLinkComponent(t / "l/b/c"));
    EXPECT_FALSE(mb::HasLinkComponent(t / "a/b"));
    fs::create_symlink(t / "missing", t / "dangling");
    EXPECT_TRUE(mb::HasLinkComponent(t / "dangling"));
}

TEST(HasLinkComponent, AnUnreadableFolderCountsAsALink) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir t;
    fs::create_directories(t / "locked/inner");
    fs::permissions(t / "locked", fs::perms::none);
    EXPECT_TRUE(mb::HasLinkComponent(t / "locked/inner/file"));
    fs::permissions(t / "locked", fs::perms::owner_all);
}

TEST(EnsureDirectory, CreatesParentsAndReportsWhatStandsInTheWay) {
    TempDir t;
    std::string error = "untouched";
    EXPECT_TRUE(mb::EnsureDirectory(t / "x/y/z", &error));
    EXPECT_TRUE(fs::is_directory(t / "x/y/z"));
    EXPECT_TRUE(mb::EnsureDirectory(t / "x/y/z", &error));
    EXPECT_EQ(error, "untouched");
    mbtest::WriteFile(t / "file", "x");
    EXPECT_FALSE(mb::EnsureDirectory(t / "file", &error));
    EXPECT_EQ(error, std::strerror(ENOTDIR));
    EXPECT_FALSE(mb::EnsureDirectory(t / "file/sub", &error));
    EXPECT_FALSE(mb::EnsureDirectory(fs::path(), &error));
    EXPECT_EQ(error, std::strerror(EINVAL));
}

TEST(Utf8, PathBytesPassUnchanged) {
    std::string text = "/tmp/caf\xc3\xa9/\xff";
    EXPECT_EQ(mb::PathToUtf8(mb::PathFromUtf8(text)), text);
    EXPECT_TRUE(mb::PathFromUtf8("").empty());
}
