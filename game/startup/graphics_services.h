// What the start-up, exit and level-entry routines use of the guest 2D graphics layer: its own
// headers, plus the routines of the layer that are not there yet (the video mode and mouse
// set-up, the pointer's window and shape), whose least behaviour the weak
// definitions in pending_services.cpp give until the layer defines them.
#pragma once
#include "game/graphics/blit_state.h"
#include "game/graphics/compat.h"
#include "game/graphics/fonts.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/keyboard.h"
#include "game/graphics/palettes.h"
#include "game/graphics/shade_table.h"
#include "runtime/guest/memory_view.h"

namespace gfx {

u16 video_mouse_init();
void cursor_place(i32 x, i32 y);
void cursor_set_shape(i32 n);

constexpr mb::guest::Global<u32> scaler_work_buffer{0x4E48F8};
constexpr mb::guest::Global<u32> shade_table_block{0x4EB897};
constexpr mb::guest::Global<u16> mouse_setup_done{0x4E3872};
constexpr u32 kCursorGroup = 0x69C7F0;      // StorageHandle of the pointer's frames
constexpr u32 kScreenMarginTop = 0x662670;  // 2,560 bytes before the screen buffer
constexpr mb::guest::Global<u32> screen_margin_bottom{0x4ECD09};
constexpr u32 kScreenMarginBytes = 2560;

}  // namespace gfx
