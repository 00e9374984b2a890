// What the start-up, exit and new-game routines use of the guest system services: their own
// headers, plus the few routines of theirs that are not there yet (hot zones), whose least
// behaviour the weak definitions in pending_services.cpp give until the module defines them.
#pragma once
#include "game/system/config.h"
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "game/system/text_box.h"
#include "game/system/tick_rate.h"

namespace sys {

void hotzones_init();
void hotzone_save_three();
void hotzones_reset_game_view();

// The group files of the current maze on the hard disk (groups 24 and current_maze).
inline void level_groups_fetch() {
    group_cache_fetch_level();
}

// Hot-zone records: the table in use and the 22 built-in defaults, 27 bytes each.
constexpr mb::guest::Global<i16> hotzone_count{0x69C5CE};
constexpr u32 kHotzoneTable = 0x69BB12;
constexpr u32 kHotzoneDefaults = 0x4ECE91;
constexpr u32 kHotzoneSize = 27;
constexpr u32 kHotzoneDefaultCount = 22;

}  // namespace sys
