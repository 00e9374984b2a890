/*
 * Compares the key translation tables, the hotkey decisions and the hotkey labels with fixed
 * expected values, then follows key presses through the held-key record. The lookup tests pass
 * values in and look only at what comes back. The last test installs a callback in the global
 * present_title, feeds it through present_key and compares the recorded pairs, so the callback has
 * to be in place before the first key and is cleared again at the end.
 */
#include "present/keys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "present/present_types.h"

namespace {

TEST(KeyTranslation, TableRows) {
    struct Row {
        // Scancode 4 is the A key: set-1 code 0x1E and virtual key 0x41. Extended keys carry 0xE0
        // in the high byte, and a zero means there is no translation.
        unsigned sc;
        int set1, vk;
    };
    const Row rows[] = {
        {4, 0x1E, 0x41},    {29, 0x2C, 0x5A},    {30, 0x02, 0x31},   {39, 0x0B, 0x30},
        {40, 0x1C, 0x0D},   {41, 0x01, 0x1B},    {44, 0x39, 0x20},   {50, 0x2B, 0xDC},
        {57, 0x3A, 0x14},   {58, 0x3B, 0x70},    {67, 0x44, 0x79},   {68, 0x57, 0x7A},
        {69, 0x58, 0x7B},   {70, 0xE037, 0x2C},  {72, 0, 0x13},      {73, 0xE052, 0x2D},
        {79, 0xE04D, 0x27}, {82, 0xE048, 0x26},  {84, 0xE035, 0x6F}, {88, 0xE01C, 0x0D},
        {89, 0x4F, 0x61},   {97, 0x49, 0x69},    {98, 0x52, 0x60},   {99, 0x53, 0x6E},
        {100, 0x56, 0xE2},  {101, 0, 0},         {224, 0x1D, 0x11},  {226, 0x38, 0x12},
        {227, 0, 0},        {228, 0xE01D, 0x11}, {229, 0x36, 0x10},  {230, 0xE038, 0x12},
        {231, 0, 0},        {102, 0, 0},         {0, 0, 0},          {1000, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mb_sdl_set1(r.sc), r.set1) << r.sc;
        EXPECT_EQ(mb_sdl_vk(r.sc), r.vk) << r.sc;
    }
}

TEST(KeyPolicy, HotkeysPressOnlyAltAndMessages) {
    struct Case {
        int msg;
        unsigned vk;
        int repeat, alt, want;
    };
    // A repeated F11 press gives 1 where the first gave 3, so holding the key acts once. Alt+F4
    // gives 2 for press, repeat and release alike.
    const Case cases[] = {
        {0x100, 0x7A, 0, 0, 3},  // F11
        {0x100, 0x7A, 1, 0, 1},  // F11 repeat swallowed
        {0x101, 0x7A, 0, 0, 1},  // F11 release swallowed
        {0x100, 0x7A, 0, 1, 3},  // Alt+F11 like F11
        {0x100, 0x0D, 0, 1, 3},  // Alt+Enter
        {0x100, 0x0D, 0, 0, 0},  // Enter alone
        {0x105, 0x0D, 0, 1, 1},  // system key up
        {0x100, 0x73, 0, 1, 2},  // Alt+F4 press
        {0x100, 0x73, 1, 1, 2},  // Alt+F4 repeat
        {0x101, 0x73, 0, 1, 2},  // Alt+F4 release
        {0x100, 0x73, 0, 0, 0},  // F4 alone
        {0x100, 0x77, 0, 1, 8}, {0x100, 0x77, 0, 0, 0}, {0x100, 0x70, 0, 0, 9},
        {0x100, 0x70, 0, 1, 9}, {0x100, 0x79, 0, 0, 4}, {0x100, 0x75, 0, 0, 5},
        {0x100, 0x78, 0, 0, 6}, {0x100, 0x7B, 0, 0, 7}, {0x100, 0x41, 0, 0, 0},
        {0x102, 0x7A, 0, 0, 0},  // not a key message
    };
    for (const Case& c : cases)
        EXPECT_EQ(mb_key_policy(c.msg, c.vk, c.repeat, c.alt), c.want)
            << std::hex << c.msg << " " << c.vk;
    for (int r = 0; r <= 9; ++r) EXPECT_EQ(mb_key_passes_menu(r), r == 2 || r == 3 || r == 5);
}

TEST(KeyPolicy, SyntheticKeys) {
    EXPECT_TRUE(mb_key_is_synthetic(0xC3, 0x1E));
    // A plausible scan code such as 0x1E does not make 0xC3 or 0xDA a real key, while 0xDB, one
    // past, is accepted.
    EXPECT_TRUE(mb_key_is_synthetic(0xDA, 0x1E));
    EXPECT_FALSE(mb_key_is_synthetic(0xDB, 0x1A));
    EXPECT_TRUE(mb_key_is_synthetic(0x13, 0));  // Pause has no set-1 code
    EXPECT_FALSE(mb_key_is_synthetic(0x41, 0x1E));
}

TEST(HotkeyLabel, JoinsAndCutsToWholeLabels) {
    char buf[32];
    EXPECT_EQ(mb_hotkey_label(3, buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "F11, Alt+Enter");
    EXPECT_EQ(mb_hotkey_label(3, buf, 15), 14);
    // The full text has 14 characters and needs 15 bytes with its terminator. With 14 the second
    // label goes as a whole, together with its separator; with 3 not even "F11" and its terminator
    // fit.
    EXPECT_EQ(mb_hotkey_label(3, buf, 14), 3);
    EXPECT_STREQ(buf, "F11");
    EXPECT_EQ(mb_hotkey_label(3, buf, 3), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(mb_hotkey_label(2, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "Alt+F4");
    EXPECT_EQ(mb_hotkey_label(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'x';
    // With size 0 not even a terminator may be written, so the marker survives.
    EXPECT_EQ(mb_hotkey_label(3, buf, 0), 0);
    EXPECT_EQ(buf[0], 'x');
}

std::vector<std::pair<int, int>> g_keys;
void record_key(int code, int pressed) {
    g_keys.emplace_back(code, pressed);
}

TEST(HeldKeys, ReleasedOnceInIndexOrder) {
    present_title = PresenterHost{};
    present_title.GameKey = record_key;
    g_keys.clear();
    present_key(0xE01C, 1);
    present_key(0x1C, 1);
    present_key(0x1E, 1);
    present_key(0x1E, 0);
    present_key(0xE048, 1);
    EXPECT_TRUE(present_key_held(0x1C));
    EXPECT_TRUE(present_key_held(0xE01C));
    g_keys.clear();
    present_release_held();
    // Releases follow the code order, not the press order, which began with 0xE01C. 0x1E is
    // missing because it was already released.
    std::vector<std::pair<int, int>> want = {{0x1C, 0}, {0xE01C, 0}, {0xE048, 0}};
    EXPECT_EQ(g_keys, want);
    g_keys.clear();
    present_release_held();
    EXPECT_TRUE(g_keys.empty());
    present_title = PresenterHost{};
}

}  // namespace
