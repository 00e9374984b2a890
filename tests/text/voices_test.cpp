/*
 * Checks the reader of the VOICES file, which turns an index of offsets into entries with id,
 * pages and text. Good files are built by a fixture, then single 32-bit words are overwritten to
 * break one rule at a time. Each damaged copy must give its own error text, first for the header
 * and index and then for each entry.
 */
#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "text/voices_file.h"

namespace {

using mbtest::Set32;
using mbtest::VoiceSpec;

// Gives "ok" or the error text, so that a damaged file can be checked in one line. The temporary
// folder lasts only for the call.
std::string ReadError(const std::string& bytes) {
    mbtest::TempDir dir;
    mb::VoicesFile file;
    std::string error;
    if (mb::ReadVoices(dir.Write("VOICES", bytes), file, error)) return "ok";
    return error;
}

TEST(VoicesReader, ReadsIndexHeadersAndTexts) {
    mbtest::TempDir dir;
    const std::vector<VoiceSpec> entries = {
        {"B0001", {"Hi", "there"}, "AUDIO1"}, {"A0002", {}, "XY"}, {"C12345678", {"x"}, "Z"}};
    // File order differs from index order.
    const auto path = dir.Write("VOICES", mbtest::VoicesBytes(entries, {2, 0, 1}));
    mb::VoicesFile file;
    std::string error;
    ASSERT_TRUE(mb::ReadVoices(path, file, error)) << error;
    ASSERT_EQ(file.entries.size(), 3u);
    // The index starts at 0x8000 and takes 4 bytes for each of the 3 entries.
    EXPECT_EQ(file.data_start, 0x8000u + 12);
    EXPECT_EQ(file.entries[0].id, "B0001");
    EXPECT_EQ(file.entries[2].id, "C1234567");  // ids are 8 bytes
    EXPECT_EQ(file.entries[0].pages, 2u);
    // Each page keeps its closing NUL, so the size is 3 + 6 = 9.
    EXPECT_EQ(file.entries[0].text, std::string("Hi\0there\0", 9));
    EXPECT_EQ(file.entries[1].text_size, 0u);
    EXPECT_EQ(file.entries[1].end, file.file_size);  // the last in the file ends at its end
    EXPECT_EQ(file.entries[2].end, file.entries[0].offset);
    EXPECT_EQ(mb::VoicesPages(file.entries[0].text), (std::vector<std::string>{"Hi", "there"}));
    EXPECT_TRUE(mb::VoicesPages(file.entries[1].text).empty());
    // A NUL directly after another one is an empty page, not the end of the text.
    EXPECT_EQ(mb::VoicesPages(std::string("A\0\0", 3)), (std::vector<std::string>{"A", ""}));
}

TEST(VoicesReader, HeaderAndIndexChecks) {
    const std::string good = mbtest::VoicesBytes({{"A", {"a"}, "1"}, {"B", {"b"}, "2"}});
    EXPECT_EQ(ReadError(good), "ok");
    EXPECT_EQ(ReadError(good.substr(0, 11)), "VOICES is too short");
    // Works on a copy, so each case has exactly one changed word.
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        Set32(s, at, v);
        return s;
    };
    EXPECT_EQ(ReadError(with(0, 4095)), "not a VOICES file");
    EXPECT_EQ(ReadError(with(0, 0)), "not a VOICES file");
    EXPECT_EQ(ReadError(with(4, 16)), "not a VOICES file");
    EXPECT_EQ(ReadError(with(8, 0x7FFC)), "not a VOICES file");
    // Cut after the first of two offsets, so the index itself is incomplete.
    EXPECT_EQ(ReadError(good.substr(0, 0x8000 + 4)), "not a VOICES file");
    const uint32_t first = mbtest::Get32(good, 0x8000);
    // The first case gives both entries the same offset; the second points an entry back into the
    // index.
    EXPECT_EQ(ReadError(with(0x8004, first)), "the VOICES index is not one entry per offset");
    EXPECT_EQ(ReadError(with(0x8000, 0x8000)), "the VOICES index is not one entry per offset");
}

TEST(VoicesReader, EntryChecks) {
    const std::string good = mbtest::VoicesBytes({{"A", {"ab"}, "1"}, {"B", {"b"}, "2"}});
    const uint32_t a = mbtest::Get32(good, 0x8000);
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        Set32(s, at, v);
        return s;
    };
    // B placed 20 bytes after A: A is cut short.
    EXPECT_EQ(ReadError(with(0x8004, a + 20)), "VOICES entry A is cut short");
    // An offset near 4 GiB must not wrap past the length checks.
    EXPECT_EQ(ReadError(with(0x8004, 0xFFFFFFF0u)), "VOICES entry B is cut short");
    // The word at +20 is the page count and the one at +16 the text size. A count of 65 is refused
    // by the same check as an oversized text, while a count of 2 passes it and then fails because
    // there is only one string.
    EXPECT_EQ(ReadError(with(a + 20, 65)), "VOICES entry A has a text larger than itself");
    EXPECT_EQ(ReadError(with(a + 16, 1000)), "VOICES entry A has a text larger than itself");
    EXPECT_EQ(ReadError(with(a + 20, 2)), "VOICES entry A does not have one string per page");
    std::string no_nul = good;
    // Overwrites the NUL that closes "ab", leaving the page without an end.
    no_nul[a + 24 + 2] = 'x';
    EXPECT_EQ(ReadError(no_nul), "VOICES entry A does not have one string per page");
    mb::VoicesFile file;
    std::string error;
    EXPECT_FALSE(mb::ReadVoices("/nonexistent/VOICES", file, error));
    EXPECT_EQ(error, "cannot open /nonexistent/VOICES");
}

}  // namespace
