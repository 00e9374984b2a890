// What the start-up, exit and level-entry routines use of the guest 2D graphics layer: its
// headers and the few of its globals they read.
#pragma once
#include "game/graphics/blit_state.h"
#include "game/graphics/compat.h"
#include "game/graphics/cursor.h"
#include "game/graphics/fonts.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/keyboard.h"
#include "game/graphics/palettes.h"
#include "game/graphics/shade_table.h"
#include "runtime/guest/memory_view.h"

namespace gfx {

// The pointer's shape at level entry; a weak placeholder (screen_margins.cpp) until level entry is
// given the loaded pointer frames it needs to call the layer's own cursor_set_shape.
void cursor_set_shape(i32 n);

constexpr mb::guest::Global<u32> scaler_work_buffer{0x4E48F8};
constexpr mb::guest::Global<u32> shade_table_block{0x4EB897};
constexpr mb::guest::Global<u16> mouse_setup_done{0x4E3872};
constexpr u32 kScreenMarginTop = 0x662670;  // 2,560 bytes before the screen buffer
constexpr mb::guest::Global<u32> screen_margin_bottom{0x4ECD09};
constexpr u32 kScreenMarginBytes = 2560;

}  // namespace gfx
