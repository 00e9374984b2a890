// Interface fonts: loading through the file services, the per-font glyph tables, glyph and text
// drawing with the pen codes, and fonts whose directory points outside the file.
#include "game/graphics/fonts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "drawing_fixture.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;

// Font files by name and the draws the blitter was asked for.
std::map<std::string, std::vector<u8>> g_files;
// Counts calls to the open service, which is how a test sees whether selecting a font again went
// back to the file.
int g_opens;
// One recorded draw. The width and height are read from the bitmap's own header in guest memory at
// the time of the call.
struct Blit {
    int x, y, w, h, mode;
};
std::vector<Blit> g_blits;
// The length and read services ignore their handle and work on this copy, so one file can be open
// at a time.
std::vector<u8> g_open_file;
u32 g_pos;

// A font whose glyph g is (g % 7 + 3) wide and 10 high.
std::vector<u8> font_file(std::size_t pad_to = 0) {
    // The file starts with 94 four-byte offsets, 376 bytes in all, and the entry of glyph g is at
    // 4 * (g - 1).
    std::vector<u8> f(94 * 4);
    for (int g = 1; g <= 94; ++g) {
        // Taken before the glyph is appended, so it is the glyph's offset from the start of the
        // file: 376 for glyph 1.
        const u32 at = static_cast<u32>(f.size());
        std::memcpy(f.data() + 4 * (g - 1), &at, 4);
        // Glyph 37, the letter A, gets 37 % 7 + 3 = 5 columns. Width and height are then stored as
        // little-endian words in front of the pixels.
        const int w = g % 7 + 3, h = 10;
        f.push_back(static_cast<u8>(w));
        f.push_back(0);
        f.push_back(static_cast<u8>(h));
        f.push_back(0);
        f.insert(f.end(), static_cast<std::size_t>(w * h), static_cast<u8>(g));
    }
    // Padding only lengthens the file. Without it the file has 6362 bytes: 376 of directory, 376
    // of glyph headers and 5610 pixels.
    if (f.size() < pad_to) f.resize(pad_to, 0);
    return f;
}

void services_install() {
    gfx::FontServices s;
    s.open = [](const char* name, const char*) -> u32 {
        ++g_opens;
        // A name missing from the map yields an empty file, for which length answers 0 and read
        // fails.
        g_open_file = g_files[name];
        g_pos = 0;
        return 5;
    };
    s.length = [](u32) { return static_cast<i32>(g_open_file.size()); };
    s.read = [](u32 buffer, i32 size, i32 count, u32) -> i32 {
        const std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
        // A read is all or nothing: asking for more than the file holds copies no bytes and
        // returns 0.
        if (n == 0 || n > g_open_file.size()) return 0;
        std::memcpy(dos32_mem(buffer), g_open_file.data(), n);
        return count;
    };
    s.close = [](u32) {};
    // Records the position as requested; the last four arguments are dropped, so nothing is
    // clipped here.
    s.blit_clipped = [](u32, i16 x, i16 y, u32 bitmap, i16 mode, i16, i16, i16, i16) {
        g_blits.push_back({x, y, rd16(bitmap), rd16(bitmap + 2), mode});
    };
    gfx::font_services_set(s);
}

struct FontTest : testing::Test {
    void SetUp() override {
        g_files = {{"bookfont.mmp", font_file()},
                   {"menufont.mmp", font_file()},
                   {"bgscroll.mmp", font_file(13000)}};
        g_opens = 0;
        g_blits.clear();
    }
    // The services are global, so they are emptied to keep these fakes out of other tests.
    void TearDown() override { gfx::font_services_set({}); }
};

u32 text_at(const std::vector<u8>& bytes) {
    const u32 at = alloc(static_cast<u32>(bytes.size()) + 1);
    put(at, bytes);
    wr8(at + static_cast<u32>(bytes.size()), 0);
    return at;
}

// Font 0 and font 2 hold the same glyph data, so the differing offsets of g come from the per-font
// tables and not from the file.
TEST_F(FontTest, SelectLoadsOnceAndBuildsTheTables) {
    ASSERT_EQ(run_drawing([] {
                  services_install();
                  gfx::font_cache_reset();
                  gfx::font_select(0);
                  gfx::font_select(0);
                  EXPECT_EQ(g_opens, 1);
                  EXPECT_EQ(gfx::text_line_height(), 18);
                  EXPECT_EQ(gfx::text_space_advance(), 8);
                  const i32 e = gfx::char_to_glyph('e'), g = gfx::char_to_glyph('g');
                  EXPECT_EQ(gfx::glyph_width(e), e % 7 + 3 + 1);
                  EXPECT_EQ(gfx::glyph_x_offset(g), -2);
                  EXPECT_EQ(gfx::glyph_y_offset(g), -1);
                  gfx::font_select(2);
                  EXPECT_EQ(gfx::glyph_width(g), g % 7 + 3 + 1);
                  EXPECT_EQ(gfx::glyph_x_offset(g), -3);
                  EXPECT_EQ(gfx::glyph_y_offset(g), 8);
                  EXPECT_EQ(gfx::glyph_y_offset(gfx::char_to_glyph('T')), -1);
                  // A space has no glyph and gives -1; text moves past it by the space advance
                  // instead. Glyph numbers start at 1, with the digit 0 placed at 10.
                  EXPECT_EQ(gfx::char_to_glyph(' '), -1);
                  EXPECT_EQ(gfx::char_to_glyph('1'), 1);
                  EXPECT_EQ(gfx::char_to_glyph('0'), 10);
                  EXPECT_EQ(gfx::char_to_glyph('?'), 94);
                  gfx::font_select(1);  // exactly 13000 bytes
                  EXPECT_EQ(gfx::font_current(), 1);
              }),
              0);
}

// One byte above the 13000 that font 1 is loaded with in the test before, so the two tests fix the
// limit from both sides.
TEST_F(FontTest, AFileAboveTheBufferEndsTheProgram) {
    g_files["bookfont.mmp"] = font_file(13001);
    EXPECT_EQ(run_drawing([] {
                  services_install();
                  gfx::font_cache_reset();
                  gfx::font_select(0);
              }),
              1);
}

// Text starts at (10, 5). In the relative case FEh is -2, so the first A lands at (10 - 2, 5 + 3)
// = (8, 8) and moves the pen to x 13; code 86h then adds 2 to y, giving (13, 10). The byte x after
// each code's operands is swallowed.
TEST_F(FontTest, TextPenCodes) {
    struct Case {
        const char* name;
        std::vector<u8> text;
        int font;
        std::vector<std::pair<int, int>> at;  // where each glyph is drawn
    } cases[] = {
        {"line break returns to the start column",
         {'A', 'B', 0x80, 'Z'},
         0,
         {{10, 5}, {10 + 37 % 7 + 3, 5}, {10, 23}}},
        {"pen placed, the byte after the operands skipped",
         {0x81, 40, 60, 'Q', 'A'},
         0,
         {{40, 60}}},
        {"relative moves",
         {0x84, 0xFE, 3, 'x', 'A', 0x86, 2, 'x', 'A'},
         0,
         {{8, 8}, {8 + 37 % 7 + 3, 10}}},
        {"menu font g", {'g'}, 2, {{7, 13}}},
        {"control bytes draw nothing", {0x01, 0x1F, 0x7F, 0x88, 0xFF, 'A'}, 0, {{10, 5}}},
        {"space", {' ', 'A'}, 0, {{18, 5}}},
        {"a code cut off by the end of the text", {0x82, 30}, 0, {}},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each case has to drop the draws of the one
        // before.
        g_blits.clear();
        ASSERT_EQ(run_drawing([&] {
                      services_install();
                      gfx::font_cache_reset();
                      gfx::font_select(static_cast<i16>(c.font));
                      const u32 text = text_at(c.text);
                      // If the cut-off code took the terminator as an operand, reading would go on
                      // to this A and a draw would show up.
                      wr8(text + static_cast<u32>(c.text.size()) + 1, 'A');  // after the end
                      gfx::text_draw(text, 10, 5, 0, 0);
                  }),
                  0);
        std::vector<std::pair<int, int>> got;
        for (const Blit& b : g_blits) got.push_back({b.x, b.y});
        EXPECT_EQ(got, c.at) << c.name;
    }
}

TEST_F(FontTest, GlyphsOutsideTheFileAreNotDrawn) {
    std::vector<u8> f = font_file();
    // The first offset lies well past the 6362 bytes of the file. The second leaves two bytes,
    // less than the four-byte header of a glyph.
    const u32 far_away = 20000, near_end = static_cast<u32>(f.size()) - 2;
    std::memcpy(f.data() + 4 * (37 - 1), &far_away, 4);
    std::memcpy(f.data() + 4 * (38 - 1), &near_end, 4);
    g_files["bookfont.mmp"] = f;
    i32 width_a = -1, advance = -1;
    ASSERT_EQ(run_drawing([&] {
                  services_install();
                  gfx::font_cache_reset();
                  gfx::font_select(0);
                  width_a = gfx::glyph_width(gfx::char_to_glyph('A'));
                  const u32 pen = alloc(4);
                  wr16(pen, 0);
                  wr16(pen + 2, 0);
                  // Neither A nor B may move the pen, so x is read back before C, whose entry is
                  // intact, advances it.
                  gfx::glyph_draw('A', pen, pen + 2, 0, 0);
                  gfx::glyph_draw('B', pen, pen + 2, 0, 0);
                  advance = rd16(pen);
                  gfx::glyph_draw('C', pen, pen + 2, 0, 0);
              }),
              0);
    EXPECT_EQ(width_a, 0);
    EXPECT_EQ(advance, 0);
    ASSERT_EQ(g_blits.size(), 1u);  // only C
}

}  // namespace
