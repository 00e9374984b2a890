/*
 * Keeps a software cursor on a 320 x 200 surface and sends single requests to the mouse driver
 * through interrupt 0x33. The event handler scales and clamps the reported position, puts back the
 * pixels under the old cursor, saves those under the new one and draws. Saving and restoring both
 * take their rectangle from cursor_rect, so cursor_save_x and cursor_save_y must still hold the
 * saved position when the restore runs. A nonzero cursor_lock makes the handler leave the screen
 * alone.
 */
#include "game/graphics/mouse_handler.h"

#include <algorithm>
#include <cstdlib>

#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

MB_GUEST_DATA(kMouseHandlerDisarmed, u16, mouse_handler_disarmed_init, 1);
MB_GUEST_DATA(kCursorSurface, u32, cursor_surface_init, 0xA0000);

constexpr Global<u16> cursor_lock{kCursorLock};
constexpr Global<u16> cursor_drawn{kCursorDrawn};
constexpr Global<u16> mouse_handler_disarmed{kMouseHandlerDisarmed};
constexpr Global<u32> cursor_surface{kCursorSurface};
constexpr Global<i32> cursor_save_x{kCursorSavePosX};
constexpr Global<i32> cursor_save_y{kCursorSavePosY};
constexpr Global<i32> cursor_x{kCursorPosX};
constexpr Global<i32> cursor_y{kCursorPosY};
constexpr Global<u16> mouse_present{kMousePresent};

constexpr Global<u16> mouse_handler_busy{kMouseData + 0x00};
constexpr Global<u16> g_range_detected{kMouseData + 0x02};
constexpr Global<i32> g_range_width{kMouseData + 0x04};
constexpr Global<i32> g_speed_request{kMouseData + 0x08};
constexpr Global<i32> window_x_min{kMouseData + 0x0C};
constexpr Global<i32> window_y_min{kMouseData + 0x10};
constexpr Global<i32> window_x_max{kMouseData + 0x14};
constexpr Global<i32> window_y_max{kMouseData + 0x18};
constexpr u32 kPrivateStackTop = kMouseData + 0x2000;  // 4 KiB below it

void mouse_call(u32 function) {
    g_eax = function;
    recomp_int(0x33);
}

}  // namespace

// For x = 5 the square runs from -5 to 45, so skip_x is 5, left 0 and width 45. A square wholly
// outside gets a zero or negative size, such as width -10 for x = 340, and loops over it do
// nothing.
CursorRect cursor_rect(i32 x, i32 y) {
    CursorRect r{};
    i32 left = x - 10, right = left + 50, top = y - 10, bottom = top + 50;
    if (left < 0) {
        r.skip_x = -left;
        left = 0;
    }
    if (right > 320) right = 320;
    if (top < 0) {
        r.skip_y = -top;
        top = 0;
    }
    if (bottom > 200) bottom = 200;
    r.left = left;
    r.top = top;
    r.width = right - left;
    r.rows = bottom - top;
    return r;
}

void cursor_background_restore(u32 surface) {
    FuncScope scope(0x4A6B90);
    // The old value goes back at the end instead of 0, so a caller that already holds the lock
    // keeps it.
    const u16 before = cursor_lock;
    cursor_lock = 1;
    const CursorRect r = cursor_rect(cursor_save_x, cursor_save_y);
    // The buffer is packed: its rows follow each other at the clipped width, not at 50 bytes, as
    // the event handler wrote them.
    u32 from = kCursorSaveBuffer;
    for (i32 k = 0; k < r.rows; ++k) {
        const u32 to = surface + static_cast<u32>((r.top + k) * 320 + r.left);
        for (i32 c = 0; c < r.width; ++c)
            wr8(to + static_cast<u32>(c), rd8(from + static_cast<u32>(c)));
        from += static_cast<u32>(std::max(r.width, 0));
    }
    cursor_lock = before;
}

void mouse_event_callback() {
    FuncScope scope(kMouseEventCallbackVa);
    // An event that arrives during another is dropped, because a second entry would start at the
    // same private stack top and overwrite the frames in use.
    if (mouse_handler_busy != 0) return;
    ++mouse_handler_busy.ref();
    const u32 interrupted = g_esp;
    g_esp = kPrivateStackTop;
    const i32 x = static_cast<i16>(g_ecx);
    const i32 y = static_cast<i16>(g_edx);
    if (cursor_lock == 0 && mouse_present != 0 && mouse_handler_disarmed == 0) {
        if (g_range_detected == 0) {
            // The first accepted event settles the driver's horizontal range by the nearer value:
            // x = 300 gives 320, x = 600 gives 640, and the tie at 480 gives 640.
            g_range_width = std::abs(x - 320) < std::abs(x - 640) ? 320 : 640;
            g_range_detected = 1;
            g_speed_request = 1;
        }
        i32 nx = g_range_width == 640 ? (x >> 1) : x;
        i32 ny = y;
        // Clamping follows the halving, so the window bounds are in surface pixels: with a 640
        // range, x = 500 is clamped as 250.
        nx = std::min(std::max(nx, static_cast<i32>(window_x_min)), static_cast<i32>(window_x_max));
        ny = std::min(std::max(ny, static_cast<i32>(window_y_min)), static_cast<i32>(window_y_max));
        if (nx != cursor_x || ny != cursor_y) {
            const u32 surface = cursor_surface;
            // The old background goes back before the new one is saved, or old cursor pixels would
            // be saved as background where the squares overlap. It also has to precede the change
            // of the saved position, which the restore reads.
            if (cursor_drawn != 0) cursor_background_restore(surface);
            cursor_save_x = nx;
            cursor_save_y = ny;
            const CursorRect r = cursor_rect(nx, ny);
            u32 save = kCursorSaveBuffer;
            for (i32 k = 0; k < r.rows; ++k) {
                const u32 row = surface + static_cast<u32>((r.top + k) * 320 + r.left);
                const u32 image = kCursorImage + static_cast<u32>((r.skip_y + k) * 50 + r.skip_x);
                for (i32 c = 0; c < r.width; ++c) {
                    const u32 at = row + static_cast<u32>(c);
                    // The background is saved under transparent pixels too, since the restore
                    // copies the whole rectangle; image value 0 leaves the screen pixel alone.
                    wr8(save + static_cast<u32>(c), rd8(at));
                    const u8 v = rd8(image + static_cast<u32>(c));
                    if (v != 0) wr8(at, v);
                }
                save += static_cast<u32>(r.width);
            }
            cursor_x = nx;
            cursor_y = ny;
            cursor_drawn = 1;
        }
    }
    g_esp = interrupted;
    --mouse_handler_busy.ref();
}

void mouse_hide_cursor() {
    FuncScope scope(routine_va(61));
    mouse_call(2);
}

i32 mouse_press_state(i32 buttons) {
    FuncScope scope(routine_va(62));
    g_ebx = static_cast<u32>(buttons);
    mouse_call(5);
    return static_cast<i32>(g_eax & 0xFFFF) & buttons;
}

i32 mouse_button_state() {
    FuncScope scope(routine_va(63));
    mouse_call(3);
    return static_cast<i32>(g_ebx & 0xFFFF);
}

void mouse_set_mickey_ratio(i32 horizontal, i32 vertical) {
    FuncScope scope(routine_va(64));
    g_ecx = static_cast<u32>(horizontal);
    g_edx = static_cast<u32>(vertical);
    mouse_call(0x0F);
}

void mouse_window_store(i32 x_min, i32 y_min, i32 x_max, i32 y_max) {
    window_x_min = x_min;
    window_y_min = y_min;
    window_x_max = x_max;
    window_y_max = y_max;
}
i32 mouse_range_width() {
    return g_range_width;
}
i32 mouse_range_detected() {
    return g_range_detected;
}
i32 mouse_speed_request() {
    return g_speed_request;
}
void mouse_speed_request_set(i32 value) {
    g_speed_request = value;
}

MB_GUEST_RAW(kMouseEventCallbackVa, mouse_event_callback);
MB_GUEST_ROUTINE(0x4A6B90, cursor_background_restore, Watcom);
MB_GUEST_ROUTINE(routine_va(61), mouse_hide_cursor, Watcom);
MB_GUEST_ROUTINE(routine_va(62), mouse_press_state, Watcom);
MB_GUEST_ROUTINE(routine_va(63), mouse_button_state, Watcom);
MB_GUEST_ROUTINE(routine_va(64), mouse_set_mickey_ratio, Watcom);

}  // namespace gfx
