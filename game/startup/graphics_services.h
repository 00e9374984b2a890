// What the start-up, exit and level-entry routines call of the guest 2D graphics layer. The
// layer belongs to its own module; until it is linked in, the weak definitions beside this
// header give its least behaviour, and the module's own definitions take their place.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

void scaler_buffers_init();
void scaler_buffers_free();
void shade_table_init();
void shade_table_free();
void kbd_init();
void kbd_restore();
void kbd_hook_install();
void kbd_hook_remove();
void text_screen_clear();
u16 video_mouse_init();
void colour_distance_squares_init();
void font_cache_reset();
void palette_fill_colour(u32 colour);
void palette_set_all(u32 palette);
void cursor_place(i32 x, i32 y);
void cursor_set_shape(i32 n);

constexpr mb::guest::Global<u32> scaler_work_buffer{0x4E48F8};
constexpr mb::guest::Global<u32> shade_table_block{0x4EB897};
constexpr mb::guest::Global<u16> mouse_setup_done{0x4E3872};
constexpr u32 kCursorGroup = 0x69C7F0;      // StorageHandle of the pointer's frames
constexpr u32 kScreenMarginTop = 0x662670;  // 2,560 bytes before the screen buffer
constexpr mb::guest::Global<u32> screen_margin_bottom{0x4ECD09};
constexpr u32 kScreenMarginBytes = 2560;
constexpr u32 kGamePalette = 0x673670;

}  // namespace gfx
