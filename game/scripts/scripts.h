// The creature script runtime, the script support library and the maze initialisation routines
// of the level init table, as far as the start-up and the level entry rely on them. Until the
// script modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace scripts {

constexpr u32 kLevelInitTable = 0x4EF10E;  // 23 routine addresses, indexed by maze number
constexpr u32 kLevelCount = 22;

void cell_markers_reset();
void npc_zone_clear_forward();
void hotzones_clear_first_three();
i32 party_outside_spot_26_6();

}  // namespace scripts
