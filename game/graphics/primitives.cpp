/*
 * Fills, shades and mirrors pixels directly in guest memory. The line functions share line_walk,
 * which finds the pixels and hands their addresses to a small function that either writes a colour
 * or looks the present pixel up in a shade row. Lines and mirrors assume rows of 320 bytes, while
 * the rectangles take their pitch from the caller.
 */
#include "game/graphics/primitives.h"

#include <cstdlib>
#include <cstring>

#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Watcom;

i32 sign(i32 v) {
    return (v > 0) - (v < 0);
}

// Bresenham's walk from (x0, y0) to (x1, y1), both ends plotted; an error of exactly 0 takes
// the diagonal step.
template <typename Plot>
void line_walk(u32 buffer, i16 x0, i16 y0, i16 x1, i16 y1, Plot plot) {
    const i32 dx = x1 - x0, dy = y1 - y0;
    const i32 sx = sign(dx), sy = sign(dy);
    const i32 ax = std::abs(dx), ay = std::abs(dy);
    // For a level line the sign chosen here has no effect: e starts negative and never grows, so
    // no row step is taken.
    const i32 row_step = sy >= 0 ? 320 : -320;
    u32 at = buffer + static_cast<u32>(320 * y0 + x0);
    plot(at);
    if (ax >= ay) {
        // From (0,0) to (4,2) e starts at 0 and goes -4, 0, -4, 0, which plots (0,0), (1,1),
        // (2,1), (3,2) and (4,2). A position is plotted once, so a remapped line shades none
        // twice.
        i32 e = 2 * ay - ax;
        for (i16 x = x0; x != x1;) {
            x = static_cast<i16>(x + sx);
            at += static_cast<u32>(sx);
            if (e < 0) {
                e += 2 * ay;
            } else {
                e += 2 * (ay - ax);
                at += static_cast<u32>(row_step);
            }
            plot(at);
        }
    } else {
        i32 e = 2 * ax - ay;
        for (i16 y = y0; y != y1;) {
            y = static_cast<i16>(y + sy);
            at += static_cast<u32>(row_step);
            if (e < 0) {
                e += 2 * ax;
            } else {
                e += 2 * (ax - ay);
                at += static_cast<u32>(sx);
            }
            plot(at);
        }
    }
}

u32 shade_row_at(i16 row) {
    // A shade row has 256 bytes, one per colour: row 2 turns pixel 17 into the byte at offset 529.
    return shade_table() + 256 * static_cast<u32>(static_cast<i32>(row));
}

}  // namespace

void rect_fill(u32 at, i16 pitch, i16 width, i16 height, i16 colour) {
    FuncScope scope(0x4171A0);
    for (i32 r = 0; r < height; ++r) {
        // The test keeps a negative width from turning into a huge unsigned count.
        if (width > 0) std::memset(dos32_mem(at), static_cast<u8>(colour), static_cast<u32>(width));
        at += static_cast<u32>(static_cast<i32>(pitch));
    }
}

void rect_remap(u32 at, i16 pitch, i16 width, i16 height, i16 shade_row) {
    FuncScope scope(0x417140);
    const u32 row = shade_row_at(shade_row);
    for (i32 r = 0; r < height; ++r) {
        for (i32 c = 0; c < width; ++c) {
            const u32 p = at + static_cast<u32>(c);
            wr8(p, rd8(row + rd8(p)));
        }
        at += static_cast<u32>(static_cast<i32>(pitch));
    }
}

void line_draw(u32 buffer, i16 x0, i16 y0, i16 x1, i16 y1, i32 colour) {
    FuncScope scope(routine_va(80));
    line_walk(buffer, x0, y0, x1, y1, [colour](u32 at) { wr8(at, static_cast<u8>(colour)); });
}

void line_remap(u32 buffer, i16 x0, i16 y0, i16 x1, i16 y1, i16 shade_row) {
    FuncScope scope(0x4171D0);
    const u32 row = shade_row_at(shade_row);
    line_walk(buffer, x0, y0, x1, y1, [row](u32 at) { wr8(at, rd8(row + rd8(at))); });
}

void hline_draw(u32 buffer, i16 x, i16 y, i16 length, i32 colour) {
    FuncScope scope(routine_va(81));
    // Both ends are plotted, hence the -1: length 5 at x = 10 ends at 14. The length must be at
    // least 1.
    line_draw(buffer, x, y, static_cast<i16>(x + length - 1), y, colour);
}

void vline_draw(u32 buffer, i16 x, i16 y, i16 length, i32 colour) {
    FuncScope scope(routine_va(82));
    line_draw(buffer, x, y, x, static_cast<i16>(y + length - 1), colour);
}

void screen_mirror(u32 destination, u32 source) {
    FuncScope scope(routine_va(83));
    // The byte swap reverses the four pixels of a group, so source columns 0 to 3 land in 319 to
    // 316. The buffers must be distinct, or the right half of a row would be read after it was
    // overwritten.
    for (u32 y = 0; y < 200; ++y)
        for (u32 g = 0; g < 80; ++g)
            wr32(destination + y * 320 + 316 - 4 * g,
                 __builtin_bswap32(rd32(source + y * 320 + 4 * g)));
}

void row_mirror_half(u32 row) {
    FuncScope scope(routine_va(84));
    // Stopping at 40 groups lets this work in place: the last one reads columns 156 to 159 and
    // writes 160 to 163, so the left half is never changed.
    for (u32 g = 0; g < 40; ++g) wr32(row + 316 - 4 * g, __builtin_bswap32(rd32(row + 4 * g)));
}

MB_GUEST_ROUTINE(0x4171A0, rect_fill, Watcom);
MB_GUEST_ROUTINE(0x417140, rect_remap, Watcom);
MB_GUEST_ROUTINE(routine_va(80), line_draw, Watcom);
MB_GUEST_ROUTINE(0x4171D0, line_remap, Watcom);
MB_GUEST_ROUTINE(routine_va(81), hline_draw, Watcom);
MB_GUEST_ROUTINE(routine_va(82), vline_draw, Watcom);
MB_GUEST_ROUTINE(routine_va(83), screen_mirror, Watcom);
MB_GUEST_ROUTINE(routine_va(84), row_mirror_half, Watcom);

}  // namespace gfx
