// The mouse event handler, which moves the visible cursor in video memory between frames, the
// restore of the background under the cursor, and the single requests to the mouse driver.
#pragma once
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/memory_view.h"

namespace gfx {

// The saved rectangle of a cursor position: the 50 x 50 square from (x - 10, y - 10), clipped
// to the 320 x 200 surface, with the image columns and rows the clip skips.
struct CursorRect {
    i32 left, top, width, rows, skip_x, skip_y;
};
CursorRect cursor_rect(i32 x, i32 y);

void mouse_event_callback();  // parameterless: the driver's registers
void cursor_background_restore(u32 surface);
void mouse_hide_cursor();
i32 mouse_press_state(i32 buttons);
i32 mouse_button_state();
void mouse_set_mickey_ratio(i32 horizontal, i32 vertical);

// The mouse window (inclusive bounds) and the state of the first event.
void mouse_window_store(i32 x_min, i32 y_min, i32 x_max, i32 y_max);
i32 mouse_range_width();
i32 mouse_range_detected();
i32 mouse_speed_request();
void mouse_speed_request_set(i32 value);

constexpr u32 kMouseEventCallbackVa = kRoutineBase + 0x3C0;

}  // namespace gfx
