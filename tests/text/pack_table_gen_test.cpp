/*
 * Runs the pack table generator as a separate program and checks the C++ source it writes.
 * Generate passes the output path first and the pack files after it, then hands back the exit
 * status and, if asked, the generated text. One test reads the order, count and null row of a good
 * table; the other expects a nonzero status for each bad set of packs.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/text/fixtures.h"

namespace {

// Runs the generator on the given pack files; returns its exit status and the table source.
int Generate(const mbtest::TempDir& dir, const std::vector<std::filesystem::path>& packs,
             std::string* source = nullptr) {
    const auto out = dir.path() / "table.cpp";
    // Single quotes keep a path with spaces as one shell argument.
    std::string command = std::string("'") + MB_PACK_TABLE_GEN + "' '" + out.string() + "'";
    for (const auto& p : packs) command += " '" + p.string() + "'";
    // Hides the messages of runs that are meant to fail; the tests look at the status alone.
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    if (source) *source = mbtest::ReadAll(out);
    return status;
}

// The header is written out here, not taken from the library, so it must be kept in step with the
// one the generator expects.
const std::string kInterface = "# Mirebrook Ravudiduze interface text 1\nPlay\tJogar\n";

TEST(PackTableGenerator, WritesTheTableSortedByName) {
    mbtest::TempDir dir;
    const auto b = dir.Write("pt-BR.interface.txt", kInterface);
    const auto a = dir.Write("en.interface.txt", kInterface);
    const auto v = dir.Write("de.video.txt", "# Mirebrook Ravudiduze video subtitles 1\n");
    std::string source;
    // The packs go in as pt-BR, en, de and must come out as de, en, pt-BR. The de video pack is a
    // header with no cues, which is accepted.
    ASSERT_EQ(Generate(dir, {b, a, v}, &source), 0);
    const size_t de = source.find("{\"de.video.txt\"");
    const size_t en = source.find("{\"en.interface.txt\"");
    const size_t pt = source.find("{\"pt-BR.interface.txt\"");
    ASSERT_NE(de, std::string::npos);
    EXPECT_LT(de, en);
    EXPECT_LT(en, pt);
    EXPECT_NE(source.find("kTranslationFilesCount = 3;"), std::string::npos);
    // The count of 3 does not include this null row.
    EXPECT_NE(source.find("{nullptr, nullptr, 0}"), std::string::npos);
}

// The generator is stricter than ParseInterfaceText, which accepts CRLF. The remaining cases lack
// the final line end, hold a byte that is not UTF-8, or have a name with an unknown kind, an
// unknown language, no language or another extension.
TEST(PackTableGenerator, RefusesBadPacks) {
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"en.interface.txt", "# Mirebrook Ravudiduze book text 1\n"},  // another kind's header
        {"en.interface.txt", "# Mirebrook Ravudiduze interface text 1\r\nPlay\tJogar\r\n"},
        {"en.interface.txt", "# Mirebrook Ravudiduze interface text 1\nPlay\tJogar"},
        {"en.interface.txt", "# Mirebrook Ravudiduze interface text 1\nPlay\tJ\xFF\n"},
        {"en.notes.txt", kInterface},
        {"xx.interface.txt", kInterface},
        {"interface.txt", kInterface},
        {"en.interface.text", kInterface},
    };
    for (const auto& c : cases) {
        mbtest::TempDir dir;
        EXPECT_NE(Generate(dir, {dir.Write(c.name, c.data)}), 0) << c.name << ": " << c.data;
    }
    mbtest::TempDir dir;
    // Each pack is valid by itself, but the folder is not part of the name, so the two would share
    // one table entry.
    EXPECT_NE(Generate(dir, {dir.Write("a/en.interface.txt", kInterface),
                             dir.Write("b/en.interface.txt", kInterface)}),
              0);
    EXPECT_NE(Generate(dir, {dir.path() / "missing.interface.txt"}), 0);
}

}  // namespace
