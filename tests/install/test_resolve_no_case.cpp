/*
 * Checks that case conversion touches only ASCII letters, and that a path given in any case is
 * matched, component by component, to the entries present on disk.
 */
#include <gtest/gtest.h>

#include "install/media/path_rules.h"
#include "install/versions/resolve_no_case.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(AsciiCase, OnlyLettersAToZChange) {
    // The last two bytes are a UTF-8 capital letter; changing them bytewise could corrupt the
    // text, so they stay as they are.
    EXPECT_EQ(mb::media::AsciiLower("Data\\MB.EXE \xC3\x89"), "data\\mb.exe \xC3\x89");
    EXPECT_EQ(mb::media::AsciiUpper("data/mb.exe \xC3\xA9"), "DATA/MB.EXE \xC3\xA9");
}

TEST(ResolveNoCase, FindsEntriesInAnyCase) {
    mbtest::TempDir dir;
    fs::create_directories(dir / "CD/DATA");
    mbtest::WriteText(dir / "CD/DATA/MASTER", "m");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "cd/data/master"), dir / "CD/DATA/MASTER");
    // A backslash separates components just as a slash does.
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "CD\\data\\MaStEr"), dir / "CD/DATA/MASTER");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "//cd//data/"), dir / "CD/DATA");
    // A missing component keeps the requested case from there on.
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "cd/nothing/Mb.Exe"), dir / "CD/nothing/Mb.Exe");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), ""), dir.path());
}

TEST(ResolveNoCase, ExactSpellingWins) {
    mbtest::TempDir dir;
    fs::create_directories(dir / "Data");
    // Both spellings must exist side by side, which takes a case-sensitive file system; an exact
    // match is then preferred to one that differs in case.
    fs::create_directories(dir / "DATA");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "DATA"), dir / "DATA");
    EXPECT_EQ(mb::ResolveNoCase(dir.path(), "Data"), dir / "Data");
}

}  // namespace
