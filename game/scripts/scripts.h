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

// The party's four member records; the health word and the maximum after it.
constexpr u32 kPartyMembers = 0x69A1E0;
constexpr u32 kPartyMemberSize = 1231;
constexpr u32 kHealthOffset = 0x145;
constexpr mb::guest::Global<i16> creature_files_plain{0x69C712};

i16 party_character_health_percent(i16 member);
void creature_files_plain_set(i16 value);

}  // namespace scripts
