// The hot zones of the game view: the per-frame hover that finds the zone under the designated
// point and shapes the cursor for it, the floor item under that point, the rebuild of the game
// view's zone table from its built-in records, and the save and restore of the three module
// zones at the zone base.
#pragma once
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/memory_view.h"

namespace gfx {

constexpr u32 kHotzoneDefaults = 0x4ECE91;  // the game view's 22 built-in zones
constexpr u32 kHotzoneDefaultCount = 22;
constexpr u32 kHotzoneSaved = 0x69C722;  // three zones
constexpr mb::guest::Global<i16> hotzone_saved_base{0x69C3FE};
constexpr mb::guest::Global<i16> hotzone_speed_third{kPaletteZoneData + 0x100};
constexpr mb::guest::Global<i16> floor_item_hovered{0x69C496};
constexpr mb::guest::Global<u16> input_buttons{0x69C412};
constexpr mb::guest::Global<u16> click_latch{0x69C3CC};
constexpr mb::guest::Global<i16> runecaster_hand{0x69C47E};
constexpr mb::guest::Global<u16> character_panel_enabled{0x69C51E};
constexpr mb::guest::Global<u16> overlay2_switch{0x69C6AC};

void hotzone_update_hover();
void cursor_shape_for_hotzone();
i16 floor_item_at(i16 y, i16 x);
void hotzones_init();
void hotzone_save_three();
void hotzone_restore_three(i16 first);
void hotzones_reset_game_view();

}  // namespace gfx
