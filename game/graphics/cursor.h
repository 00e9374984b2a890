// The game's own mouse cursor: video and mouse start-up, the mouse window and position, the
// cursor frame and its designated point, the per-frame composition of the cursor image with idle
// hiding and the hover tint, the mouse speed per zone, and the buttons.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

// A service of another part that the composition runs: the held item's picture beside the
// pointer. It may be left empty.
struct CursorServices {
    void (*cursor_draw_use_item)() = nullptr;
};
void cursor_services_set(const CursorServices& services);

u16 video_mouse_init();
u32 mouse_get_position();
void mouse_window_set(i32 x0, i32 x1, i32 y0, i32 y1);
void mouse_set_position(i32 x, i32 y);
void cursor_place(i32 x, i32 y);
void cursor_set_shape(u16 n);
void cursor_get_hot_point(u32 out);
void cursor_sprite_rect(u32 left, u32 right, u32 top, u32 bottom);
void cursor_compose();
void mouse_speed_apply(u16 speed);
u16 input_poll();
u16 mouse_buttons();
u16 mouse_button_presses(i16 b);
void cursor_auto_hide();
void cursor_image_clear();

// State other parts set by name.
constexpr u32 kCursorGroup = 0x69C7F0;        // StorageHandle
constexpr u32 kCursorFrame = 0x69C7EB;        // StorageHandle
constexpr u32 kCursorFrameNumber = 0x69C5E4;  // u16
constexpr u32 kCursorHotX = 0x69C498;         // i16
constexpr u32 kCursorHotY = 0x69C49C;         // i16
constexpr u32 kCursorIdleState = 0x69C5D8;    // u16
constexpr u32 kCursorSamplePtr = 0x69A184;    // u32
constexpr u32 kCursorMode = 0x69C6B4;         // i16
constexpr u32 kCursorImagePrepared = 0x638AF4;
constexpr u32 kMouseSensitivity = 0x69C6A6;  // i16, 0..9
constexpr u32 kCursorData = 0x00E49000;      // the other fields (cursor.cpp)
constexpr u32 kCursorSample = kCursorData;   // two i16
constexpr u32 kCursorIdleHide = 0x69C5BE;     // u16
constexpr u32 kCursorIdlePending = 0x69C5C0;  // u16
constexpr u32 kCursorIdleX = 0x69C5C4;        // i16
constexpr u32 kCursorIdleY = 0x69C5C6;        // i16
constexpr u32 kCursorTint = kCursorData + 12;
constexpr u32 kMouseSpeedCurrent = kCursorData + 14;

}  // namespace gfx
