/*
 * Checks the rules for relative paths taken into an update: normalization with a reason for
 * refusal, names that are protected, and tests against the real file system with symbolic links.
 * The first two work on text alone, while the last builds a small tree in a temporary folder.
 */
#include "update/relative_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/update/temp_folder.h"

namespace qrv::update {
namespace {

TEST(RelativePaths, NormalizesOrNamesTheReason) {
    struct Case {
        std::string text;
        const char* result;  // the normalized form, or the reason word after "!"
    };
    // Backslashes become slashes, trailing slashes go, and a dot segment vanishes if something
    // follows it; otherwise it is reported as empty. Reserved names ignore case and any extension,
    // so Com1.log is refused, yet com0, com10 and console are ordinary names. A segment may have
    // 255 bytes but not 256.
    const Case cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"a/b///", "a/b"},
        {"./a/./b", "a/b"},
        {"a//b", "!empty path segment"},
        {"a/.", "!empty path segment"},
        {".", "!empty path segment"},
        {"a/../b", "!path traversal"},
        {"/etc/x", "!absolute path"},
        {"\\x", "!absolute path"},
        {"///", "!absolute path"},
        {"C:x", "!drive-qualified path"},
        {"c:/x", "!drive-qualified path"},
        {"x:", "!drive-qualified path"},
        {"", "!empty path"},
        {std::string(255, 'a'), nullptr},
        {std::string(256, 'a'), "!path segment too long"},
        {"a/b?.txt", "!invalid character in path"},
        {"a/b\tc", "!invalid character in path"},
        {"a/b.", "!invalid path segment ending"},
        {"a/b ", "!invalid path segment ending"},
        {"data/CON", "!reserved path name"},
        {"aux.txt", "!reserved path name"},
        {"Com1.log", "!reserved path name"},
        {"LPT9", "!reserved path name"},
        {"com0", "com0"},
        {"com10", "com10"},
        {"console", "console"},
    };
    for (const auto& c : cases) {
        std::string normalized, error;
        bool ok = NormalizeRelativePath(c.text, normalized, &error);
        // No expected text: acceptance alone is checked for the longest allowed segment.
        if (!c.result) {
            EXPECT_TRUE(ok) << c.text;
        } else if (c.result[0] == '!') {
            EXPECT_FALSE(ok) << c.text;
            // Skips the "!" that marks a reason.
            EXPECT_EQ(error, c.result + 1) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text << ": " << error;
            EXPECT_EQ(normalized, c.result);
        }
    }
    std::string long_path;
    for (int i = 0; i < 102; ++i) long_path += "abcdefghi/";  // 1,020 bytes
    long_path += "abcd/";                                     // 1,025 with the slash
    std::string normalized;
    // The text has 1,025 bytes but 1,024 once its trailing slash is dropped, and it is accepted.
    // Adding "x" makes 1,026 and is refused. The error pointer may be left out.
    EXPECT_TRUE(NormalizeRelativePath(long_path, normalized));
    EXPECT_FALSE(NormalizeRelativePath(long_path + "x", normalized));
}

TEST(RelativePaths, ProtectedNames) {
    // Matching ignores case. A protected folder name counts at any depth, and the settings file is
    // protected with further extensions too.
    for (const char* p :
         {"SaveGame/x", "a/Logs/b", "MIREBROOK.INI", "mirebrook.ini.old", "bug_reports.json.new",
          "qrv-updater.pending.1", "docs/readme.Bak", "x/y.AppImage", "notes.tar.gz", ".sav"})
        EXPECT_TRUE(IsProtectedRelativePath(p)) << p;
    // Near misses: ini2 is a different extension, gamesave and mygame merely resemble folder
    // names, and in dir.sav/readme the protected ending is on the folder, not on the file.
    for (const char* p :
         {"mirebrook.ini2", "gamesave/x", "mygame", "docs/readme.TXT", "dir.sav/readme"})
        EXPECT_FALSE(IsProtectedRelativePath(p)) << p;
}

TEST(RelativePaths, FileSystemTests) {
    test::TempFolder temp;
    auto root = temp.path() / "root";
    std::filesystem::create_directories(root / "real");
    std::ofstream(root / "real" / "f") << "x";
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    EXPECT_TRUE(PathIsWithin(root, root));
    EXPECT_TRUE(PathIsWithin(root / "real" / "f", root));
    // "rootx" starts with the same letters as "root", so whole path components must be compared,
    // not characters.
    EXPECT_FALSE(PathIsWithin(temp.path() / "rootx", root));
    EXPECT_TRUE(IsRegularFile(root / "real" / "f"));
    std::filesystem::create_symlink(root / "real" / "f", root / "flink");
    // The link leads to a regular file, but the link itself is judged.
    EXPECT_FALSE(IsRegularFile(root / "flink"));
    EXPECT_TRUE(HasReparseAncestor(root / "link" / "f", root));
    EXPECT_FALSE(HasReparseAncestor(root / "real" / "f", root));
    // A link in the last position is not an ancestor, so it does not count; the earlier case has
    // the link above the file.
    EXPECT_FALSE(HasReparseAncestor(root / "link", root));
    // A path outside the root gets the cautious answer, true, although no link is involved.
    EXPECT_TRUE(HasReparseAncestor(temp.path() / "elsewhere", root));
}

}  // namespace
}  // namespace qrv::update
