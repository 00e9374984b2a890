/*
 * Loads a bitmap font from a sheet file and draws captions with it into the 320 by 200 screen
 * buffer. caption_font_load packs the sheet into one byte per glyph row, and must run before text
 * is drawn. The two text routines set the shared pen (target, position and ink) in guest memory,
 * then call caption_glyph_draw for a character and move the pen themselves. When done they report
 * the touched area through the callback given to caption_dirty_mark_set; without one, nothing is
 * reported.
 */
#include "game/graphics/caption_font.h"

#include <algorithm>

#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/shade_table.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

constexpr u32 kCaptionData = kDataBase + 0x4A000;
constexpr u32 kGlyphs = kCaptionData;  // 144 glyphs of 8 row bytes
constexpr Global<u32> pen_dest{kCaptionData + 0x480};
constexpr Global<i32> pen_y{kCaptionData + 0x484};
constexpr Global<i32> pen_x{kCaptionData + 0x488};
constexpr Global<u8> pen_ink{kCaptionData + 0x48C};

constexpr u8 kInk = 0x40, kInkAlternate = 0x50;
constexpr u32 kDarkRow = 21;

void (*g_dirty_mark)(i32, i32, i32, i32) = nullptr;

// Marks the rectangle, kept inside the screen so that it stays inside the tile map.
void dirty_mark(i32 x0, i32 y0, i32 x1, i32 y1) {
    if (!g_dirty_mark) return;
    x0 = std::clamp(x0, 0, 319);
    x1 = std::clamp(x1, 0, 319);
    y0 = std::clamp(y0, 0, 199);
    y1 = std::clamp(y1, 0, 199);
    g_dirty_mark(x0, y0, x1, y1);
}

// One 16-bit word of the file; false when it could not be read whole.
bool read_u16(u32 handle, i16& value) {
    // FREAD stores through a guest address, so the word is read into guest memory first and then
    // copied out.
    sys::GuestFrame word(4);
    if (sys::FREAD(word.addr(), 2, 1, handle) != 1) return false;
    value = static_cast<i16>(rd16(word.addr()));
    return true;
}

// Reads a number of a move escape: blanks, a sign, digits; nothing read without a digit.
i32 number_at(u32& at) {
    u32 p = at;
    while (rd8(p) == ' ' || rd8(p) == '\t') ++p;
    bool negative = false;
    if (rd8(p) == '-' || rd8(p) == '+') negative = rd8(p++) == '-';
    // Leaves the position untouched, even if blanks or a sign were passed, so the caller's next
    // check looks at the original byte.
    if (rd8(p) < '0' || rd8(p) > '9') return 0;
    i32 v = 0;
    while (rd8(p) >= '0' && rd8(p) <= '9') v = v * 10 + (rd8(p++) - '0');
    at = p;
    return negative ? -v : v;
}

}  // namespace

void caption_dirty_mark_set(void (*dirty_tiles_mark)(i32, i32, i32, i32)) {
    g_dirty_mark = dirty_tiles_mark;
}

// The code must lie in 0x20 to 0xAF, as there is no check here. Row r of code 0x41 is at 8 * 33 +
// r.
u8 caption_glyph_row(u8 code, u32 r) {
    return rd8(kGlyphs + 8u * (code - 0x20u) + r);
}

i32 caption_font_load(u32 name) {
    FuncScope scope(routine_va(150));
    const sys::GuestText mode("rb");
    const u32 handle = sys::FOPEN(crt::gstr(name), mode.str());
    sys::FSEEK(handle, 4, 0);
    i16 width = 0, height = 0;
    if (!read_u16(handle, width)) sys::fatal_read_error(crt::gstr(name));
    if (!read_u16(handle, height)) sys::fatal_read_error(crt::gstr(name));
    const u32 size = static_cast<u32>(i32{width} * height);
    const sys::GuestText tag("ccfontbuf");
    const u32 sheet = sys::mem_alloc(size, tag.str());
    sys::FSEEK(handle, 778, 0);
    if (sys::FREAD(sheet, size, 1, handle) != 1) sys::fatal_read_error(crt::gstr(name));
    sys::FCLOSE(handle);
    // a sheet too small for the glyph cells leaves the missing glyphs blank
    const i32 w = width, h = height;
    // The sheet holds 16 cells of 8 by 8 pixels per line, indexed by the full character code: 0x41
    // starts at row 32, column 8. A sheet needs 128 columns and 88 rows to supply all glyphs.
    for (u32 c = 0x20; c <= 0xAF; ++c)
        for (u32 r = 0; r < 8; ++r) {
            const i32 row = static_cast<i32>(8 * (c / 16) + r);
            const i32 col = static_cast<i32>(8 * (c % 16));
            u8 bits = 0;
            if (row < h && col + 8 <= w)
                for (u32 k = 0; k < 8; ++k)
                    if (rd8(sheet + static_cast<u32>(row * w + col) + k) == 2)
                        bits |= static_cast<u8>(1u << k);
            wr8(kGlyphs + 8 * (c - 0x20) + r, bits);
        }
    sys::mem_free(sheet);
    return 0;
}

void caption_glyph_draw(u8 code) {
    FuncScope scope(routine_va(151));
    if (code < 0x20 || code > 0xAF) code = 0x20;
    const i32 x = pen_x, y = pen_y;
    // The limits keep a whole cell inside the screen: 314 + 5 is column 319, and 191 + 8 is row
    // 199.
    if (x < 0 || x > 314 || y < 0 || y > 191) return;  // a cell off the screen is not drawn
    const u32 dark = shade_table() + 256 * kDarkRow;
    const u8 ink = pen_ink;
    for (u32 row = 0; row < 9; ++row) {
        const u32 at = pen_dest + static_cast<u32>((y + static_cast<i32>(row)) * 320 + x);
        // Rows 0 and 8 of the cell hold background alone; the rows between show glyph rows 0 to 6.
        const u8 bits = (row >= 1 && row <= 7) ? caption_glyph_row(code, row - 1) : 0;
        for (u32 k = 0; k < 6; ++k) {
            if (bits & (1u << k))
                wr8(at + k, ink);
            else
                wr8(at + k, rd8(dark + rd8(at + k)));
        }
    }
}

void caption_text_draw(u32 text, i32 x, i32 y) {
    FuncScope scope(0x4107D0);
    pen_dest = rd32(kScreenBufferPtr);
    pen_x = x;
    pen_y = y;
    pen_ink = kInk;
    for (u32 at = text; rd8(at) != 0; ++at) {
        caption_glyph_draw(rd8(at));
        // The pen moves even when the glyph was off the screen. Three characters from x = 10 leave
        // it at 28, and columns 10 to 27 are marked.
        pen_x = pen_x + 6;
    }
    dirty_mark(x, y, pen_x - 1, y + 6);
}

// Draws text with escapes: a backslash followed by 0 or 1 selects the ink, by another backslash
// draws one, and by m(x,y) moves the pen. Other escapes are skipped as two bytes.
void caption_page_draw(u32 text) {
    FuncScope scope(routine_va(152));
    pen_dest = rd32(kScreenBufferPtr);
    pen_x = 8;
    pen_y = 176;
    pen_ink = kInk;
    u32 at = text;
    for (;;) {
        const u8 c = rd8(at);
        if (c == 0) break;
        if (c == '\n') {
            pen_x = 8;
            // Lines start at 176 and 185; a third, at 194, is below the last row that
            // caption_glyph_draw accepts.
            pen_y = pen_y + 9;
            ++at;
            continue;
        }
        if (c != '\\') {
            caption_glyph_draw(c);
            pen_x = pen_x + 6;
            ++at;
            continue;
        }
        const u8 e = rd8(at + 1);
        // Stops here because stepping two bytes would pass the terminator; the check after "m"
        // does the same for three.
        if (e == 0) break;
        if (e == '0' || e == '1') {
            pen_ink = e == '0' ? kInk : kInkAlternate;
            at += 2;
        } else if (e == '\\') {
            caption_glyph_draw('\\');
            pen_x = pen_x + 6;
            at += 2;
        } else if (e == 'm') {
            if (rd8(at + 2) == 0) break;
            // Parsing uses a copy of the position, so a malformed group can be abandoned. For
            // m(5;6) the text then goes on at the 5 and draws "5;6)".
            u32 p = at + 3;
            if (rd8(at + 2) == '(') {
                const i32 nx = number_at(p);
                if (rd8(p) == ',') {
                    ++p;
                    const i32 ny = number_at(p);
                    if (rd8(p) == ')') {
                        pen_x = nx;
                        pen_y = ny;
                        at = p + 1;
                        continue;
                    }
                }
            }
            at += 3;  // a broken group: the byte after "m" is dropped
        } else {
            at += 2;
        }
    }
    dirty_mark(8, 176, pen_x - 1, pen_y + 6);
}

MB_GUEST_ROUTINE(routine_va(150), caption_font_load, Watcom);
MB_GUEST_ROUTINE(routine_va(151), caption_glyph_draw, Watcom);
MB_GUEST_ROUTINE(0x4107D0, caption_text_draw, Watcom);
MB_GUEST_ROUTINE(routine_va(152), caption_page_draw, Watcom);

}  // namespace gfx
