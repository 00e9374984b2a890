#include <gtest/gtest.h>

#include "game/crt/format.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;

constexpr u32 kFmt = 0x00600000;
constexpr u32 kOut = 0x00601000;
constexpr u32 kText = 0x00602000;

struct Row {
    const char* fmt;
    std::vector<u32> args;
    const char* expected;
};

TEST(Format, ConversionsGiveTheCompilersUsualResults) {
    run_guest([] {
        crt::from_host(crt::gstr(kText), "GROUP");
        const Row rows[] = {
            {"%d", {static_cast<u32>(-42)}, "-42"},
            {"%5d|%-5d|%05d", {42, 42, 42}, "   42|42   |00042"},
            {"%+d % d", {7, 7}, "+7  7"},
            {"%u", {0xFFFFFFFF}, "4294967295"},
            {"%x %X %#x %08X", {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF}, "beef BEEF 0xbeef 0000BEEF"},
            {"%o %#o", {8, 8}, "10 010"},
            {"%04x:%04x", {0x1A, 0x2B}, "001a:002b"},
            {"%ld %lu %lx", {static_cast<u32>(-1), 5, 255}, "-1 5 ff"},
            {"%hd %hu", {0x12348000, 0x1234FFFF}, "-32768 65535"},
            {"%c%c", {'O', 'K'}, "OK"},
            {"[%s] [%8s] [%-8s] [%.3s]", {kText, kText, kText, kText}, "[GROUP] [   GROUP] [GROUP   ] [GRO]"},
            {"%s", {0}, "(null)"},
            {"%p", {0x4A70B6}, "004A70B6"},
            {"%8d", {1234}, "    1234"},
            {"%*d|%-*d", {4, 7, 3, 1}, "   7|1  "},
            {"%.0d|%.3d", {0, 7}, "|007"},
            {"100%%", {}, "100%"},
            {"W%s.G%02d", {kText, 3}, "WGROUP.G03"},
            {"%d,%d,%d,%d", {1, 2, 3, 4}, "1,2,3,4"},
            {"%u.%u.%u", {1, 2, 0}, "1.2.0"},
        };
        for (const Row& row : rows) {
            crt::from_host(crt::gstr(kFmt), row.fmt);
            crt::ArgReader args = crt::ArgReader::host(row.args);
            const i32 n = crt::format_into(crt::gstr(kOut), 0xFFFFFFFF, crt::gstr(kFmt), args);
            EXPECT_EQ(crt::to_host(crt::gstr(kOut)), row.expected) << row.fmt;
            EXPECT_EQ(n, static_cast<i32>(std::strlen(row.expected))) << row.fmt;
        }
    });
}

TEST(Format, GuestArgumentListsAndBoundedOutput) {
    run_guest([] {
        crt::from_host(crt::gstr(kFmt), "%s (%d)");
        crt::from_host(crt::gstr(kText), "CONFIG");
        wr32(0x00603000, kText);
        wr32(0x00603004, 12);
        EXPECT_EQ(crt::vsprintf(crt::gstr(kOut), crt::gstr(kFmt), 0x00603000), 11);
        EXPECT_EQ(crt::to_host(crt::gstr(kOut)), "CONFIG (12)");

        // a known length is never overrun; the full length is still reported
        std::memset(dos32_mem(kOut), 0x55, 16);
        EXPECT_EQ(crt::vsnprintf(crt::gstr(kOut), 5, crt::gstr(kFmt), 0x00603000), 11);
        EXPECT_EQ(crt::to_host(crt::gstr(kOut)), "CONF");
        EXPECT_EQ(rd8(kOut + 5), 0x55);

        // the variadic entry as translated code calls it: everything on the stack
        EXPECT_EQ(crt::sprintf(crt::gstr(kOut), crt::gstr(kFmt), {kText, 7}), 10);
        EXPECT_EQ(crt::to_host(crt::gstr(kOut)), "CONFIG (7)");
    });
}

TEST(Scan, ReadsWordsAndNumbers) {
    run_guest([] {
        struct ScanRow {
            const char* input;
            const char* fmt;
            i32 expected;
        };
        const ScanRow rows[] = {
            {"music_vol 12", "%s %d", 2},
            {"  sfx_vol   -7\n", "%s %d", 2},
            {"mouse_sen", "%s %d", 1},
            {"", "%s %d", -1},
            {"   ", "%s", -1},
            {"vol x", "%s %d", 1},
        };
        for (const ScanRow& row : rows) {
            crt::from_host(crt::gstr(kText), row.input);
            crt::from_host(crt::gstr(kFmt), row.fmt);
            wr32(0x00603000, kOut);
            wr32(0x00603004, 0x00604000);
            wr32(0x00604000, 0xAAAA);
            EXPECT_EQ(crt::sscanf_list(crt::gstr(kText), crt::gstr(kFmt), 0x00603000), row.expected)
                << row.input;
        }
        crt::from_host(crt::gstr(kText), "music_vol 12");
        crt::from_host(crt::gstr(kFmt), "%s %d");
        crt::sscanf_list(crt::gstr(kText), crt::gstr(kFmt), 0x00603000);
        EXPECT_EQ(crt::to_host(crt::gstr(kOut)), "music_vol");
        EXPECT_EQ(rd32(0x00604000), 12u);

        crt::from_host(crt::gstr(kText), "-5,0x1f");
        crt::from_host(crt::gstr(kFmt), "%d,%x");
        wr32(0x00603000, 0x00604000);
        wr32(0x00603004, 0x00604004);
        EXPECT_EQ(crt::sscanf_list(crt::gstr(kText), crt::gstr(kFmt), 0x00603000), 2);
        EXPECT_EQ(static_cast<i32>(rd32(0x00604000)), -5);
        EXPECT_EQ(rd32(0x00604004), 0x1Fu);
    });
}

}  // namespace
