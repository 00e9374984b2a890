/*
 * Runs the string, number, random and path routines of crt on buffers at fixed guest addresses and
 * compares the results with host values. Each test body executes inside run_guest, because gstr,
 * rd8 and rd32 work on guest memory. Strings go in through from_host and come back through
 * to_host. The buffers are reused, so later checks in a body depend on what earlier calls left
 * there.
 */
#include <gtest/gtest.h>

#include "game/crt/path_split.h"
#include "game/crt/rand.h"
#include "game/crt/strings.h"
#include "support/guest_fixture.h"

namespace {
using crt::gstr;
using guest_test::run_guest;

// The buffers lie 0x100 bytes apart, so a string and its terminator must fit in 256 bytes or they
// run into the next buffer.
constexpr u32 kA = 0x00600000, kB = 0x00600100, kC = 0x00600200, kD = 0x00600300;

TEST(Strings, CopyCompareAndCase) {
    run_guest([] {
        crt::from_host(gstr(kA), "Save");
        crt::strcpy(gstr(kB), gstr(kA));
        crt::strcat(gstr(kB), gstr(kA));
        EXPECT_EQ(crt::to_host(gstr(kB)), "SaveSave");
        EXPECT_EQ(crt::strlen(gstr(kB)), 8u);
        // "Save" is a prefix of "SaveSave", so its terminator meets an 'S' and it sorts first; the
        // result is exactly -1 or 1, not a byte difference.
        EXPECT_EQ(crt::strcmp(gstr(kA), gstr(kB)), -1);
        EXPECT_EQ(crt::strcmp(gstr(kB), gstr(kA)), 1);
        EXPECT_EQ(crt::strncmp(gstr(kA), gstr(kB), 4), 0);
        crt::strupr(gstr(kB));
        EXPECT_EQ(crt::to_host(gstr(kB)), "SAVESAVE");
        EXPECT_EQ(crt::stricmp(gstr(kA), gstr(kB) + 4), 0);
        // bytes above 0x7F compare as unsigned
        crt::from_host(gstr(kC), "\x80");
        EXPECT_EQ(crt::strcmp(gstr(kC), gstr(kA)), 1);
        EXPECT_EQ(crt::toupper('q'), 'Q');
        EXPECT_EQ(crt::toupper('{'), '{');
        EXPECT_EQ(crt::toupper(0xE4), 0xE4);
        // "SAVESAVE" has an 'S' at 0 and at 4, and the search must report the later one.
        EXPECT_EQ(crt::strrchr(gstr(kB), 'S').addr(), kB + 4);
        EXPECT_FALSE(crt::strchr(gstr(kB), 'x'));
        crt::memset(gstr(kD), 'z', 3);
        EXPECT_EQ(rd8(kD + 2), 'z');
    });
}

TEST(Strings, AtoiStopsAtTheFirstNonDigit) {
    run_guest([] {
        const std::pair<const char*, i32> rows[] = {
            {"42", 42}, {"  -17x", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647}};
        for (const auto& [text, value] : rows) {
            crt::from_host(gstr(kA), text);
            EXPECT_EQ(crt::atoi(gstr(kA)), value) << text;
        }
    });
}

TEST(Rand, SequenceFromTheStartSeed) {
    run_guest([] {
        // the seed's start value comes from the guest image
        EXPECT_EQ(rd32(0x4F8EBC), 1u);
        std::vector<i32> draws;
        for (int i = 0; i < 5; ++i) draws.push_back(crt::rand());
        EXPECT_EQ(draws, (std::vector<i32>{16838, 5758, 10113, 17515, 31051}));
        // Seeding with 1 restarts the sequence, so the next draw equals the first of the five
        // above.
        crt::srand(1);
        EXPECT_EQ(crt::rand(), 16838);
        EXPECT_EQ(crt::abs(-5), 5);
        // The lowest i32 has no positive counterpart in 32 bits and comes back unchanged.
        EXPECT_EQ(crt::abs(static_cast<i32>(0x80000000u)), static_cast<i32>(0x80000000u));
    });
}

TEST(PathSplit, DriveFolderNameAndExtension) {
    run_guest([] {
        struct Row {
            const char* path;
            const char* drive;
            const char* dir;
            const char* name;
            const char* ext;
        };
        const Row rows[] = {
            {"C:\\GAME\\DATA\\MAZE01.DAT", "C:", "\\GAME\\DATA\\", "MAZE01", ".DAT"},
            {"MB.EXE", "", "", "MB", ".EXE"},
            {"D:\\", "D:", "\\", "", ""},
            {"SAVE\\GAME1", "", "SAVE\\", "GAME1", ""},
            {"A.B.C", "", "", "A.B", ".C"},
        };
        for (const Row& r : rows) {
            crt::from_host(gstr(kA), r.path);
            // Name and extension share the last buffer, which leaves 0x80 bytes for the name.
            crt::splitpath(gstr(kA), gstr(kB), gstr(kC), gstr(kD), gstr(kD + 0x80));
            EXPECT_EQ(crt::to_host(gstr(kB)), r.drive) << r.path;
            EXPECT_EQ(crt::to_host(gstr(kC)), r.dir) << r.path;
            EXPECT_EQ(crt::to_host(gstr(kD)), r.name) << r.path;
            EXPECT_EQ(crt::to_host(gstr(kD + 0x80)), r.ext) << r.path;
        }
        crt::splitpath(gstr(kA), gstr(), gstr(), gstr(kD), gstr());  // null outputs are skipped
    });
}

}  // namespace
