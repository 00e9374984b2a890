/*
 * Checks the exact text generated for captions on and off, which names count as group files, and
 * the header length worked out from a group's first two bytes.
 */
#include <gtest/gtest.h>

#include "install/media/installer_config.h"

namespace {

TEST(InstallerConfig, TextAsTheInstallerWritesIt) {
    std::string on = mb::InstallerConfig(true);
    std::string off = mb::InstallerConfig(false);
    EXPECT_EQ(on.size(), 246u);
    EXPECT_EQ(off.size(), 247u);
    EXPECT_EQ(on.substr(0, 8), "CD=D:\\\r\n");
    EXPECT_NE(on.find("\r\nvidspeed=fast\r\ncaption_on_\r\nsfx_vol=9\r\n"), std::string::npos);
    EXPECT_NE(off.find("\r\n#caption_on_\r\n"), std::string::npos);
    EXPECT_EQ(on.substr(on.size() - 32), "#MUSIC_DISABLED\r\n#SFX_DISABLED\r\n");
    // The two texts differ by a single '#' in front of caption_on_, which accounts for 247 bytes
    // against 246.
    std::string off_fixed = off;
    off_fixed.erase(off.find("#caption_on_"), 1);
    EXPECT_EQ(off_fixed, on);
}

TEST(InstallerConfig, GroupFileNames) {
    for (const char* name : {"GROUP01", "group99", "Group24"})
        EXPECT_TRUE(mb::IsGroupFileName(name));
    for (const char* name :
         {"GROUP1", "GROUP001", "GROUP0A", "GROUP01.DAT", "DATA/GROUP01", "GRAUP01"})
        EXPECT_FALSE(mb::IsGroupFileName(name)) << name;
}

TEST(InstallerConfig, GroupHeaderSize) {
    uint64_t out = 99;
    EXPECT_FALSE(mb::GroupHeaderSize({0, 0}, 100, out));
    // A zero count is refused, but out still receives the bare 2-byte size.
    EXPECT_EQ(out, 2u);
    // Both results fit 2 count bytes plus 22 per entry: 2 + 3 * 22 = 68, so 67 available bytes are
    // one too few.
    EXPECT_TRUE(mb::GroupHeaderSize({3, 0}, 68, out));
    EXPECT_EQ(out, 68u);
    EXPECT_FALSE(mb::GroupHeaderSize({3, 0}, 67, out));
    out = 99;
    EXPECT_FALSE(mb::GroupHeaderSize({3}, 100, out));
    EXPECT_FALSE(mb::GroupHeaderSize({3, 0}, 1, out));
    // With fewer than two bytes to read the count from, out keeps its earlier value.
    EXPECT_EQ(out, 99u);
}

}  // namespace
