/*
 * Checks the reading of one named member out of a group file: a 16-bit member count, 22-byte
 * directory entries, then the members' bytes. Each test writes a small group file into a temporary
 * folder and asks ReadGroupResource for a member. Success is judged by the returned bytes, and in
 * one case the start offset; failure by the exact error text.
 */
#include "text/group_resource.h"

#include <gtest/gtest.h>

#include "tests/text/fixtures.h"

namespace {

// The name asked for is compared as given: BOOK.MSP finds the member listed as book.msp, but
// asking for book.msp fails, so callers must pass the upper-case form. THIRTEENCHARS is a
// 13-character name, which must still fit before the start offset at byte 14 of an entry.
TEST(GroupResource, ReadsMembersByName) {
    mbtest::TempDir dir;
    const auto group = dir.Write(
        "GROUP24",
        mbtest::GroupFile({{"book.msp", "AAAA"}, {"CCFONT.SCX", "BB"}, {"THIRTEENCHARS", "CCC"}}));
    std::string out;
    uint32_t start = 0;
    std::string error;
    ASSERT_TRUE(mb::ReadGroupResource(group, "BOOK.MSP", out, &start, error)) << error;
    EXPECT_EQ(out, "AAAA");
    // The first member follows the whole directory: 2 + 3 * 22 = 68.
    EXPECT_EQ(start, 2u + 3 * 22);
    ASSERT_TRUE(mb::ReadGroupResource(group, "CCFONT.SCX", out, nullptr, error));
    EXPECT_EQ(out, "BB");
    ASSERT_TRUE(mb::ReadGroupResource(group, "THIRTEENCHARS", out, nullptr, error));
    EXPECT_EQ(out, "CCC");  // the last member runs to the end of the file
    EXPECT_FALSE(mb::ReadGroupResource(group, "book.msp", out, nullptr, error));
    EXPECT_EQ(error, "book.msp is not in GROUP24");
}

TEST(GroupResource, MemberEndsAtTheNextLargerStartWhateverTheOrder) {
    // Directory lists B (later in the file) before A; A must end where B starts.
    std::string file;
    mbtest::Put16(file, 2);
    std::string e1(22, '\0'), e2(22, '\0');
    e1.replace(0, 1, "B");
    e2.replace(0, 1, "A");
    // A starts at 2 + 44 = 46 and B at 49, so A is 3 bytes long. Taking the next directory entry
    // as the end would fail here, because A is listed last.
    const uint32_t a_start = 2 + 44, b_start = a_start + 3;
    mbtest::Set32(e1, 14, b_start);
    mbtest::Set32(e2, 14, a_start);
    file += e1 + e2 + "aaa" + "bbbbb";
    mbtest::TempDir dir;
    const auto group = dir.Write("G", file);
    std::string out, error;
    ASSERT_TRUE(mb::ReadGroupResource(group, "A", out, nullptr, error));
    EXPECT_EQ(out, "aaa");
    ASSERT_TRUE(mb::ReadGroupResource(group, "B", out, nullptr, error));
    EXPECT_EQ(out, "bbbbb");
}

TEST(GroupResource, Errors) {
    mbtest::TempDir dir;
    std::string out, error;
    EXPECT_FALSE(mb::ReadGroupResource(dir.path() / "missing", "A", out, nullptr, error));
    EXPECT_EQ(error, "cannot open " + (dir.path() / "missing").string());
    EXPECT_FALSE(mb::ReadGroupResource(dir.Write("one", "\x01"), "A", out, nullptr, error));
    EXPECT_EQ(error, "empty group file");
    std::string shortdir;
    // The count claims 5 entries, which need 2 + 5 * 22 = 112 bytes, but the file holds 32.
    mbtest::Put16(shortdir, 5);
    shortdir += std::string(30, '\0');
    EXPECT_FALSE(mb::ReadGroupResource(dir.Write("GROUP01", shortdir), "A", out, nullptr, error));
    EXPECT_EQ(error, "GROUP01 has no directory");
    std::string none;
    mbtest::Put16(none, 0);
    EXPECT_FALSE(mb::ReadGroupResource(dir.Write("GROUP02", none), "A", out, nullptr, error));
    EXPECT_EQ(error, "A is not in GROUP02");
    // A start at the end of the file is no member.
    std::string past = mbtest::GroupFile({{"A", ""}});
    EXPECT_FALSE(mb::ReadGroupResource(dir.Write("GROUP03", past), "A", out, nullptr, error));
    EXPECT_EQ(error, "A is not in GROUP03");
}

}  // namespace
