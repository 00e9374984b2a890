/*
 * Scrolls a generated credits picture through video memory and checks where each line lands. A
 * file record is 320 bytes, four planes of 80, and the display start moves down one 80-byte row
 * per call, wrapping after 350 rows. credits_open must return 0 before any scrolling, and
 * credits_close ends the session.
 */
#include "game/system/credits.h"

#include <gtest/gtest.h>

#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;

struct Credits : SystemTest {
    // A picture of `lines` records whose plane bytes all hold the line number, and `tail`
    // bytes of a short last record.
    void picture(u32 lines, u32 tail) {
        Bytes b;
        for (u32 l = 0; l < lines; ++l) b.insert(b.end(), 320, static_cast<u8>(l * 7 + 1));
        b.insert(b.end(), tail, 0xEE);
        write(cdp("DATA/credit.dat"), b);
    }
    void palette() { write(cdp("DATA/credit.pal"), Bytes(768, 0x20)); }
};

TEST_F(Credits, EveryLineShowsOnceAndTheWindowWrapsAfter350) {
    picture(700, 100);
    palette();
    run([] {
        ASSERT_EQ(sys::credits_open(gstr(text("D:\\DATA\\"))), 0);
        EXPECT_EQ(rd16(sys::kCreditsLine), 0);
        const u32 block = rd32(sys::kCreditsBlock);
        for (u32 i = 0; i < 16; ++i) {
            ASSERT_EQ(rd8(block + i), i);
        }
        EXPECT_EQ(rd8(block + 16), 0);
        for (u32 l = 0; l < 700; ++l) {
            ASSERT_EQ(sys::credits_scroll_line(), 0) << l;
            const u32 shown = l % 350;
            EXPECT_EQ(rd16(sys::kCreditsStart), (shown + 1) * 80) << l;
            const u8 want = static_cast<u8>(l * 7 + 1);
            ASSERT_EQ(rd8(0xA0000 + shown * 80 + 79), want) << l;
            ASSERT_EQ(rd8(0xA0000 + (shown + 350) * 80), want) << l;
            if (l == 349) {
                EXPECT_EQ(rd16(sys::kCreditsLine), 0);
            }
        }
        // the short last record is not shown
        EXPECT_EQ(sys::credits_scroll_line(), 1);
        EXPECT_EQ(rd16(sys::kCreditsStart), 350u * 80);
        sys::credits_close();
    });
}

TEST_F(Credits, MissingFilesAndAnEmptyPicture) {
    // Status 1 means no picture; 2 means the palette is missing.
    EXPECT_EQ(run([] { EXPECT_EQ(sys::credits_open(gstr(text("D:\\DATA\\"))), 1); }), 0);
    picture(0, 0);
    run([] { EXPECT_EQ(sys::credits_open(gstr(text("D:\\DATA\\"))), 2); });
    palette();
    run([] {
        EXPECT_EQ(sys::credits_open(gstr(text("D:\\DATA\\"))), 0);
        EXPECT_EQ(sys::credits_scroll_line(), 1);
        sys::credits_close();
    });
}

}  // namespace
