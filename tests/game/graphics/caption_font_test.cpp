// The caption font's drawing: darkened cells with their ink, plain texts, caption pages with
// their escapes, and the dirty marks kept on the screen.
#include "game/graphics/caption_font.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drawing_fixture.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;

struct Mark {
    int x0, y0, x1, y1;
    bool operator==(const Mark&) const = default;
};
std::vector<Mark> g_marks;

constexpr u32 kGlyphTable = 0x00E4A000;  // where the loader puts the glyph rows

// The glyph of 'A': row r has bits r and 5 - r (a cross), bit 6 and row 7 set but never shown.
void glyph_a_set() {
    for (u32 r = 0; r < 8; ++r)
        wr8(kGlyphTable + 8 * ('A' - 0x20) + r,
            r == 7 ? 0xFF : static_cast<u8>((1u << r) | (1u << (5 - r % 6)) | 0x40));
}

u8 pixel(int x, int y) {
    return rd8(kScreen + static_cast<u32>(y * 320 + x));
}

void drawing(const std::function<void()>& body) {
    g_marks.clear();
    ASSERT_EQ(run_drawing([&] {
                  shade_row_set(21, [](u8 v) { return static_cast<u8>(v / 2); });
                  std::memset(dos32_mem(kScreen), 100, 64000);
                  gfx::caption_dirty_mark_set([](i32 x0, i32 y0, i32 x1, i32 y1) {
                      g_marks.push_back({x0, y0, x1, y1});
                  });
                  glyph_a_set();
                  body();
                  gfx::caption_dirty_mark_set(nullptr);
              }),
              0);
}

u32 text(const char* s) {
    const u32 at = alloc(static_cast<u32>(std::strlen(s)) + 1);
    std::memcpy(dos32_mem(at), s, std::strlen(s) + 1);
    return at;
}

TEST(CaptionFont, ACellIsInkOverADarkenedBackground) {
    drawing([] {
        gfx::caption_text_draw(text("A\x01"), 10, 20);
        for (int row = 0; row < 9; ++row)
            for (int k = 0; k < 6; ++k) {
                const int r = row - 1;
                const bool inked = row >= 1 && row <= 7 && (k == r || k == 5 - r % 6);
                EXPECT_EQ(pixel(10 + k, 20 + row), inked ? 0x40 : 50) << k << "," << row;
                EXPECT_EQ(pixel(16 + k, 20 + row), 50);  // a control code draws as a space
            }
        EXPECT_EQ(pixel(22, 20), 100);  // no gap, no more
        EXPECT_EQ(pixel(10, 29), 100);
    });
    EXPECT_EQ(g_marks, (std::vector<Mark>{{10, 20, 21, 26}}));
}

TEST(CaptionFont, PagesWithLinesInkAndMoves) {
    drawing([] {
        gfx::caption_page_draw(text("AA\nA\\1A"));
        EXPECT_EQ(pixel(8, 177), 0x40);  // first line from (8, 176)
        EXPECT_EQ(pixel(14, 177), 0x40);
        EXPECT_EQ(pixel(8, 186), 0x40);   // second line 9 rows down
        EXPECT_EQ(pixel(14, 186), 0x50);  // after the ink escape
        gfx::caption_page_draw(text("\\m(100,20)A\nA"));
        EXPECT_EQ(pixel(100, 21), 0x40);
        EXPECT_EQ(pixel(8, 30), 0x40);              // a newline returns to column 8
        gfx::caption_page_draw(text("\\m( ,5)A"));  // a broken group: drawn from its number on
        EXPECT_EQ(pixel(8 + 4 * 6, 177), 0x40);
    });
    ASSERT_EQ(g_marks.size(), 3u);
    EXPECT_EQ(g_marks[0], (Mark{8, 176, 19, 191}));
    EXPECT_EQ(g_marks[1], (Mark{8, 176, 13, 35}));
    EXPECT_EQ(g_marks[2], (Mark{8, 176, 8 + 5 * 6 - 1, 182}));  // " ,5)A" drawn: five cells
}

TEST(CaptionFont, CellsAndMarksOffTheScreenStayOff) {
    drawing([] {
        const std::vector<u8> before = get(kScreen - 8 * 320, 64000 + 16 * 320);
        gfx::caption_page_draw(text("\\m(316,195)AAAA"));
        gfx::caption_text_draw(text("A"), -3, 10);
        EXPECT_EQ(get(kScreen - 8 * 320, 64000 + 16 * 320), before);
    });
    for (const Mark& m : g_marks) {
        EXPECT_GE(m.x0, 0);
        EXPECT_LE(m.x1, 319);
        EXPECT_GE(m.y0, 0);
        EXPECT_LE(m.y1, 199);
    }
}

}  // namespace
