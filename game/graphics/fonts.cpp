/*
 * Loads one font file at a time into a fixed guest buffer and draws text from it through a clipped
 * blitter. The file begins with a directory of 94 offsets, each leading to a width, a height and
 * the pixels. font_select fills the buffer and then derives widths and offsets per glyph;
 * glyph_draw uses those tables to place a character and move the pen, and text_draw runs a whole
 * string with its control codes. font_services_set must come before font_select, and font_select
 * before drawing.
 */
#include "game/graphics/fonts.h"

#include <cstdio>
#include <cstring>

#include "game/graphics/graphics_addresses.h"
#include "game/graphics/guest_frame.h"
#include "game/graphics/system_links.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GlobalArray;
using mb::guest::Watcom;

using u8x95 = u8[95];
// clang-format off
MB_GUEST_DATA(0x4F4060, u8x95, glyph_chars, {
    0, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
    'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    0x7E, 0x60, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x29, 0x5F, 0x2B, 0x7C,
    0x2D, 0x3D, 0x5C, 0x7B, 0x7D, 0x5B, 0x5D, 0x3A, 0x3B, 0x22, 0x27, 0x3C, 0x3E, 0x2C, 0x2E,
    0x2F, 0x3F});
// clang-format on

constexpr u32 kGlyphChars = 0x4F4060;
constexpr u32 kFontData = kDataBase + 0x47000;
constexpr u32 kFontBuffer = kFontData + 0x100;
constexpr Global<i16> g_font_current{kFontData};
constexpr Global<i16> font_draw_mode{kFontData + 2};
constexpr Global<i16> text_glyph_spacing{kFontData + 4};
constexpr Global<i16> text_line_start{kFontData + 6};
constexpr Global<i32> font_length{kFontData + 8};  // bytes of the loaded file
constexpr Global<i16> g_text_line_height{0x69C64E};
constexpr Global<i16> g_text_space_advance{0x69C666};
constexpr GlobalArray<i16, 95> g_glyph_width{0x6271F4};
constexpr GlobalArray<i16, 95> g_glyph_y_offset{0x6272B2};
constexpr GlobalArray<i16, 95> g_glyph_x_offset{0x627370};

const char* const kFontFiles[3] = {"bookfont.mmp", "bgscroll.mmp", "menufont.mmp"};

FontServices g_services;

// The glyph's bitmap in the buffer; 0 when its directory entry or picture lies outside the file.
u32 glyph_bitmap(i32 g) {
    // Glyph 0 stands for the byte 0 and has no directory entry, so glyph g uses entry g - 1.
    if (g < 1 || g > 94) return 0;
    const u32 offset = rd32(kFontBuffer + 4 * static_cast<u32>(g - 1));
    const u32 length = static_cast<u32>(font_length);
    // Testing offset against length first keeps the unsigned subtraction from wrapping; the last
    // test leaves room for the width and height words.
    if (length < 94 * 4 || offset > length || length - offset < 4) return 0;
    const i32 w = static_cast<i16>(rd16(kFontBuffer + offset));
    const i32 h = static_cast<i16>(rd16(kFontBuffer + offset + 2));
    // The product is taken in 64 bits so that it can't overflow. With length 1000 and offset 900,
    // 96 bytes remain for pixels: 8 x 12 fits, 8 x 13 is refused.
    if (w < 0 || h < 0 || static_cast<u64>(w) * static_cast<u64>(h) > length - offset - 4) return 0;
    return kFontBuffer + offset;
}

// dy holds the shift for either axis; kMenuShiftX uses it for x.
struct Shift {
    u8 c;
    i16 dy;
};
// Downward shifts for font 2: '_' drops 16 pixels, 'T' rises 1, and characters not listed stay at
// 0.
constexpr Shift kMenuShiftY[] = {
    {0x5F, 16}, {0x2E, 14}, {0x2C, 13}, {'g', 8},  {0x3B, 8}, {'a', 7},  {'c', 7},  {'e', 7},
    {'m', 7},   {'n', 7},   {'o', 7},   {'p', 7},  {'q', 7},  {'r', 7},  {'s', 7},  {'u', 7},
    {'x', 7},   {'y', 7},   {0x7E, 7},  {0x40, 7}, {0x2D, 7}, {'z', 6},  {0x23, 6}, {0x3A, 6},
    {0x3D, 5},  {0x3C, 5},  {0x3E, 5},  {'v', 4},  {'w', 4},  {0x25, 4}, {0x2A, 4}, {0x2B, 4},
    {'0', 3},   {'1', 3},   {'2', 3},   {'3', 3},  {'4', 3},  {'5', 3},  {'6', 3},  {'7', 3},
    {'8', 3},   {'9', 3},   {'i', 3},   {'j', 3},  {'t', 3},  {0x26, 3}, {0x7C, 1}, {'T', -1},
};
constexpr Shift kMenuShiftX[] = {{'a', -1}, {'e', -1}, {'y', -2}, {'g', -3}, {'j', -4}};

// Glyphs 1..94 get their widths from the bitmap headers, or 0 if unusable, before the per-font
// corrections are added.
void glyph_table_build() {
    const i16 font = g_font_current;
    for (i32 g = 1; g <= 94; ++g) {
        const u32 bitmap = glyph_bitmap(g);
        g_glyph_width[static_cast<u32>(g)] = bitmap ? static_cast<i16>(rd16(bitmap)) : i16{0};
    }
    for (u32 g = 0; g <= 94; ++g) {
        g_glyph_x_offset[g] = 0;
        g_glyph_y_offset[g] = 0;
        const u8 c = rd8(kGlyphChars + g);
        if (font == 0 || font == 1) {
            if (c == 'e' || c == 't') g_glyph_width[g] = static_cast<i16>(g_glyph_width[g] + 1);
            if (c == 'l') g_glyph_width[g] = static_cast<i16>(g_glyph_width[g] - 1);
            if (c == 'y') g_glyph_x_offset[g] = -1;
            if (c == 'g') {
                g_glyph_x_offset[g] = -2;
                g_glyph_y_offset[g] = -1;
            }
        } else if (font == 2) {
            g_glyph_width[g] = static_cast<i16>(g_glyph_width[g] + 1);
            if (g == 0) continue;  // glyph 0 (the byte 0) has no shifts
            for (const Shift& s : kMenuShiftY)
                if (s.c == c) g_glyph_y_offset[g] = s.dy;
            for (const Shift& s : kMenuShiftX)
                if (s.c == c) g_glyph_x_offset[g] = s.dy;
        }
    }
}

}  // namespace

void font_services_set(const FontServices& services) {
    g_services = services;
}

// Makes the next font_select load its file even if it names the font already in the buffer.
void font_cache_reset() {
    FuncScope scope(routine_va(110));
    g_font_current = -1;
}

// Selecting the current font returns at once, so spacing and line metrics aren't reset then; a
// number outside 0..2 leaves the old font in place. The draw mode survives a change of font.
void font_select(i16 font) {
    FuncScope scope(0x428394);
    if (font == g_font_current) return;
    if (font < 0 || font > 2) return;  // there are three fonts
    const u32 handle = g_services.open(kFontFiles[font], "rb");
    const i32 length = g_services.length(handle);
    if (length > static_cast<i32>(kFontBufferSize)) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "Font data changed.\nPlease adjust MAX_FONT_SIZE to %d\nin font.", length);
        fatal_error(message);
    }
    if (g_services.read(kFontBuffer, length, 1, handle) != 1)
        fatal_error("ERROR:  Could not read font file");
    g_services.close(handle);
    // Both must be stored before glyph_table_build, which bounds its reads by font_length and
    // picks its corrections by g_font_current.
    font_length = length;
    g_font_current = font;
    text_glyph_spacing = 0;
    g_text_space_advance = 8;
    g_text_line_height = 18;
    glyph_table_build();
}

void font_set_draw_mode(i16 mode) {
    FuncScope scope(0x42838D);
    font_draw_mode = mode;
}

// A linear search that returns the table index: '1' gives 1, '0' gives 10, 'a' gives 11. Space
// isn't in the table and gives -1.
i32 char_to_glyph(u8 c) {
    FuncScope scope(routine_va(111));
    for (u32 g = 0; g < 95; ++g)
        if (rd8(kGlyphChars + g) == c) return static_cast<i32>(g);
    return -1;
}

// Draws at the pen and advances it. The return value is the glyph width, not the pen's movement;
// -1 means an unknown character, with the pen untouched. In font 2, a 'g' with a 9-pixel bitmap
// has width 10 and offsets -3 and 8: from pen (50, 20) with origin 0 and spacing 0 it is drawn at
// (47, 28) and the pen's x becomes 57.
i32 glyph_draw(u8 c, u32 pen_x, u32 pen_y, i16 origin_x, i16 origin_y) {
    FuncScope scope(routine_va(112));
    if (c == 0x20) {
        // text_draw handles spaces itself with g_text_space_advance; this fixed 8 serves direct
        // callers.
        wr16(pen_x, static_cast<u16>(rd16(pen_x) + 8));
        return 8;
    }
    const i32 g = char_to_glyph(c);
    if (g < 0) return -1;
    const u32 gi = static_cast<u32>(g);
    const i16 x = static_cast<i16>(origin_x + static_cast<i16>(rd16(pen_x)) + g_glyph_x_offset[gi]);
    const i16 y = static_cast<i16>(origin_y + static_cast<i16>(rd16(pen_y)) + g_glyph_y_offset[gi]);
    wr16(pen_x, static_cast<u16>(rd16(pen_x) + text_glyph_spacing + g_glyph_width[gi] +
                                 g_glyph_x_offset[gi]));
    const u32 bitmap = glyph_bitmap(g);
    // The pen has moved by now, so a text keeps its layout even with no blitter set.
    if (bitmap && g_services.blit_clipped)
        g_services.blit_clipped(rd32(kScreenBufferPtr), x, y, bitmap, font_draw_mode, 0, 0, 320,
                                200);
    return g_glyph_width[gi];
}

// Bytes 0x80..0x87 are pen codes, clear of the glyph table, whose highest byte is 0x7E. Absolute
// operands are unsigned, relative ones are signed bytes. Other bytes that match no glyph are
// skipped without moving the pen.
void text_draw(u32 text, i16 pen_x_start, i16 pen_y_start, i16 origin_x, i16 origin_y) {
    FuncScope scope(routine_va(113));
    StackBlock pen(4);  // the pen words that glyph_draw moves
    const u32 px = pen.addr(), py = pen.addr() + 2;
    wr16(px, static_cast<u16>(pen_x_start));
    wr16(py, static_cast<u16>(pen_y_start));
    text_line_start = pen_x_start;
    auto add = [](u32 at, i32 v) { wr16(at, static_cast<u16>(rd16(at) + v)); };
    u32 at = text;
    for (;;) {
        const u8 c = rd8(at);
        if (c == 0) return;
        // A code's operands and the byte after them; a text that ends inside them ends there.
        auto operands = [&](u32 n) {
            // Zero ends the text wherever it stands, so no operand can be 0. Checking one byte
            // past the operands keeps the later step of n + 2 from jumping over the terminator.
            for (u32 k = 1; k <= n + 1; ++k)
                if (rd8(at + k) == 0) return false;
            return true;
        };
        const auto op = [&](u32 k) { return rd8(at + k); };
        switch (c) {
            case 0x20:
                add(px, g_text_space_advance);
                at += 1;
                break;
            case 0x80:
                // The line start begins as the starting x and is replaced by codes 0x81 and 0x82.
                wr16(px, static_cast<u16>(text_line_start));
                add(py, g_text_line_height);
                at += 1;
                break;
            case 0x81:
                if (!operands(2)) return;
                wr16(px, op(1));
                wr16(py, op(2));
                text_line_start = static_cast<i16>(op(1));
                at += 4;
                break;
            case 0x82:
                if (!operands(1)) return;
                wr16(px, op(1));
                text_line_start = static_cast<i16>(op(1));
                at += 3;
                break;
            case 0x83:
                if (!operands(1)) return;
                wr16(py, op(1));
                at += 3;
                break;
            case 0x84:
                if (!operands(2)) return;
                // The bytes 0x84, 0xFE, 0x03 move the pen 2 left and 3 down; the fourth byte is
                // skipped.
                add(px, static_cast<i8>(op(1)));
                add(py, static_cast<i8>(op(2)));
                at += 4;
                break;
            case 0x85:
            case 0x87:
                if (!operands(1)) return;
                add(px, static_cast<i8>(op(1)));
                at += 3;
                break;
            case 0x86:
                if (!operands(1)) return;
                add(py, static_cast<i8>(op(1)));
                at += 3;
                break;
            default:
                glyph_draw(c, px, py, origin_x, origin_y);
                at += 1;
                break;
        }
    }
}

i16 font_current() {
    return g_font_current;
}
// g must be 0..94, so a -1 from char_to_glyph has to be filtered out first; the same holds for the
// two offset getters.
i16 glyph_width(i32 g) {
    return g_glyph_width[static_cast<u32>(g)];
}
i16 glyph_x_offset(i32 g) {
    return g_glyph_x_offset[static_cast<u32>(g)];
}
i16 glyph_y_offset(i32 g) {
    return g_glyph_y_offset[static_cast<u32>(g)];
}
i16 text_line_height() {
    return g_text_line_height;
}
i16 text_space_advance() {
    return g_text_space_advance;
}

MB_GUEST_ROUTINE(routine_va(110), font_cache_reset, Watcom);
MB_GUEST_ROUTINE(0x428394, font_select, Watcom);
MB_GUEST_ROUTINE(0x42838D, font_set_draw_mode, Watcom);
MB_GUEST_ROUTINE(routine_va(111), char_to_glyph, Watcom);
MB_GUEST_ROUTINE(routine_va(112), glyph_draw, Watcom);
MB_GUEST_ROUTINE(routine_va(113), text_draw, Watcom);

}  // namespace gfx
