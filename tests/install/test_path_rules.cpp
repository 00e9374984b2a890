/*
 * Covers the path checks used when media is unpacked: which single names are acceptable, whether a
 * path lies strictly below a root, whether it passes through a link, and how a path is matched to
 * existing entries regardless of case. The name checks work on plain strings, while the link and
 * lookup tests build small trees in a temporary folder.
 */
#include <gtest/gtest.h>

#include "install/media/path_rules.h"
#include "install/versions/resolve_no_case.h"
#include "test_util.h"

namespace {

using namespace mb::media;
namespace fs = std::filesystem;

// Device names are refused in any case and also with an extension, but only as whole names: com1
// fails, while com10, comx and console pass. A trailing dot or space, separators, wildcards and
// control bytes are refused too; UTF-8 bytes are accepted. The length limit is 255 bytes.
TEST(SafeMediaName, AcceptsAndRefusesNames) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"SETUP.EXE", true},
        {"readme", true},
        {"a b.txt", true},
        {"comx", true},
        {"com10", true},
        {"lpt", true},
        {"console", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a.", false},
        {"a ", false},
        {"con", false},
        {"CON.TXT", false},
        {"aux.dat", false},
        {"nul", false},
        {"prn", false},
        {"conin$", false},
        {"CONOUT$.x", false},
        {"com1", false},
        {"LPT9.txt", false},
        {"lpt1 x", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:", false},
        {"a*", false},
        {"a?", false},
        {"a\"", false},
        {"a<", false},
        {"a>", false},
        {"a|", false},
        {std::string("a\x01", 2), false},
        {"a\x7f", false},
        {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeMediaName(c.name), c.safe) << c.name;
}

TEST(PathContainment, InsideIsStrict) {
    mbtest::TempDir dir;
    EXPECT_TRUE(IsPathInside(dir / "a/b", dir.path()));
    EXPECT_FALSE(IsPathInside(dir.path(), dir.path()));
    // The dots are resolved before comparing: a/../.. ends at the parent of dir, although the text
    // begins with dir.
    EXPECT_FALSE(IsPathInside(dir / "a/../..", dir.path()));
    EXPECT_FALSE(IsPathInside(dir.path().parent_path() / "other", dir.path()));
    EXPECT_FALSE(IsPathInside("", dir.path()));
    EXPECT_TRUE(IsSafeRemovalTarget(dir / "x", dir.path()));
    // The root itself is no valid removal target; only something below it is.
    EXPECT_FALSE(IsSafeRemovalTarget(dir.path(), dir.path()));
    EXPECT_FALSE(IsSafeRemovalTarget("/", "/"));
}

TEST(PathContainment, LinksAreSeen) {
    mbtest::TempDir dir;
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_TRUE(HasLinkComponent(dir / "link/inner/file"));
    EXPECT_TRUE(HasLinkComponent(dir / "link"));
    // Components that do not exist yet count as no link, so a path can be checked before it is
    // created.
    EXPECT_FALSE(HasLinkComponent(dir / "real/inner/missing/deeper"));
    // Through the link, the canonical form leaves the folder that holds the link.
    EXPECT_FALSE(IsPathInside(dir / "link/inner", dir / "real/inner"));
}

TEST(ResolveNoCase, FindsEntriesInAnyCase) {
    mbtest::TempDir dir;
    fs::create_directories(dir / "CD/DATA");
    mbtest::WriteText(dir / "CD/DATA/MASTER", "m");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "cd/data/master"), dir / "CD/DATA/MASTER");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "CD\\data\\MaStEr"), dir / "CD/DATA/MASTER");
    // Leading, doubled and trailing slashes add no component, so the path still resolves below the
    // root.
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "//cd//data/"), dir / "CD/DATA");
    // A missing component keeps the requested case from there on.
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "cd/nothing/Mb.Exe"), dir / "CD/nothing/Mb.Exe");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), ""), dir.path());
}

TEST(ResolveNoCase, ExactSpellingWins) {
    mbtest::TempDir dir;
    // Two separate folders exist only on a case-sensitive file system, which this test needs.
    fs::create_directories(dir / "Data");
    fs::create_directories(dir / "DATA");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "DATA"), dir / "DATA");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "Data"), dir / "Data");
}

}  // namespace
