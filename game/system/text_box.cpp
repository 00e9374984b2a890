#include "game/system/text_box.h"

#include "game/crt/console.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kBoxDrawVa = routine_va(kTextBoxRoutines + 0),
    kLinesClearVa = routine_va(kTextBoxRoutines + 1),
};

constexpr u8 kCentred = '@';

// Message line d, at most 24 characters even when its terminator is missing.
u32 message_line_length(u32 d) {
    const u32 at = kMessageBoxLines + kMessageBoxLineSize * d;
    u32 n = 0;
    while (n < kMessageBoxLineSize - 1 && rd8(at + n)) ++n;
    return n;
}

// An asterisk stands for message line d only when a digit follows it; otherwise it is an
// ordinary character, and so is an asterisk that ends the line.
bool splice_at(u32 at) {
    return rd8(at) == '*' && rd8(at + 1) >= '0' && rd8(at + 1) <= '9';
}

// Characters a line shows, from its first byte after the optional at sign.
u32 display_length(u32 at) {
    u32 n = 0;
    while (rd8(at)) {
        if (splice_at(at)) {
            n += message_line_length(rd8(at + 1) - '0');
            at += 2;
        } else {
            ++n, ++at;
        }
    }
    return n;
}

// The address just past a line's terminator.
u32 next_line(u32 at) {
    while (rd8(at)) ++at;
    return at + 1;
}

void put_run(u8 c, i32 n) {
    for (i32 i = 0; i < n; ++i) crt::putch(c);
}

}  // namespace

void text_mode_box_draw(i16 x, i16 y, i16 width, i16 height, i16 frame, u32 text) {
    FuncScope f(kBoxDrawVa);
    const i32 lines = static_cast<i8>(rd8(text));
    i32 w = width;
    if (width == -1) {
        w = 0;
        u32 at = text + 1;
        for (i32 i = 0; i < lines; ++i) {
            const u32 start = rd8(at) == kCentred ? at + 1 : at;
            const i32 n = static_cast<i32>(display_length(start));
            if (n > w) w = n;
            at = next_line(at);
        }
    }
    const i32 W = w + 2;
    const i32 H = height == -1 ? lines : height;
    i32 bx = x, by = y;
    if (x == -1) bx = (80 - W - frame) >> 1;
    if (y == -1) by = (25 - H - frame) >> 1;
    ++bx, ++by;
    ext::text_mode_set();
    ext::text_screen_clear();
    if (frame != 0) {
        ext::bios_cursor_set(bx, by);
        crt::putch(kFrameTopLeft);
        put_run(kFrameHorizontal, W);
        crt::putch(kFrameTopRight);
        ext::bios_cursor_set(bx, by + H + 1);
        crt::putch(kFrameBottomLeft);
        put_run(kFrameHorizontal, W);
        crt::putch(kFrameBottomRight);
        for (i32 r = by + 1; r <= by + H; ++r) {
            ext::bios_cursor_set(bx, r);
            crt::putch(kFrameVertical);
            ext::bios_cursor_set(bx + W + 1, r);
            crt::putch(kFrameVertical);
        }
        ++bx, ++by;
    }
    for (i32 r = by; r < by + H; ++r) {
        ext::bios_cursor_set(bx, r);
        put_run(' ', W);
    }
    by += (H - lines) >> 1;
    // a given height above the line count draws only the lines there are
    const i32 drawn = H < lines ? H : lines;
    u32 at = text + 1;
    for (i32 i = 0; i < drawn; ++i, ++by) {
        if (rd8(at) == kCentred) {
            ++at;
            ext::bios_cursor_set(bx + ((W - static_cast<i32>(display_length(at))) >> 1), by);
        } else {
            ext::bios_cursor_set(bx + 1, by);
        }
        while (rd8(at)) {
            if (splice_at(at)) {
                const u32 d = rd8(at + 1) - '0';
                const u32 line = kMessageBoxLines + kMessageBoxLineSize * d;
                for (u32 k = 0, n = message_line_length(d); k < n; ++k) crt::putch(rd8(line + k));
                at += 2;
            } else {
                crt::putch(rd8(at++));
            }
        }
        ++at;
    }
}

void message_box_lines_clear() {
    FuncScope f(kLinesClearVa);
    for (u32 d = 0; d < 10; ++d) wr8(kMessageBoxLines + kMessageBoxLineSize * d, 0);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kBoxDrawVa, text_mode_box_draw, Watcom);
MB_GUEST_ROUTINE(kLinesClearVa, message_box_lines_clear, Watcom);

}  // namespace sys
