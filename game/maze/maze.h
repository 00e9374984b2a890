// The maze grid, the party's position, the level slots, the block cache and the view flags, as
// far as the start-up and the level entry rely on them. Until the maze modules land these hold
// only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace maze {

using mb::guest::Global;

constexpr Global<i16> current_maze{0x69C6A0};
constexpr Global<i16> party_x{0x69C698};
constexpr Global<i16> party_y{0x69C69A};
constexpr Global<i16> party_facing{0x69C6AE};
constexpr Global<u32> current_cell_handler{0x699DF4};
constexpr u32 kCellHandlerTable = 0x4EF16A;
constexpr u32 kCellHandlerDefaultVa = 0x42D4F5;
constexpr u32 kCellEventGenericVa = 0x42C36A;
constexpr u32 kLevelSlotActive = 0x69B51C;
constexpr u32 kLevelSlotDelay = 0x69B738;
constexpr u32 kLevelSlotCountdown = 0x69B724;
constexpr u32 kLevelSlotX = 0x69A1B8;
constexpr u32 kLevelSlotY = 0x69A1CC;
constexpr u32 kLevelSlots = 10;
constexpr Global<i16> level_slot_fired{0x69C6B0};
constexpr Global<i16> graphics_set_loaded{0x69C3E0};
constexpr Global<i16> frame_backdrop_shift{0x69C5D4};
constexpr Global<i16> view_rebuild{0x69C3D2};
constexpr Global<i16> passage_map_rebuild{0x69C3D4};

// The sub-cell offsets of a party member's place in the party's cell.
constexpr u32 kPartyMemberOffsetXVa = 0x4730DF;
constexpr u32 kPartyMemberOffsetYVa = 0x47320B;
i16 party_member_offset_x(i16 member);
i16 party_member_offset_y(i16 member);

i16 cell_handler_default(i32 event);
i16 cell_event_generic(i32 event);
void maze_cell_handler_fetch(i32 x, i32 y, u32 out);
void maze_cell_set(i32 sel, i32 x, i32 y, i32 value);
void view_depths_update();
void view_invalidate();
void overlay_slots_reset();
void caches_create();
void cache_release_all();
void wall_set_load(i32 id, u32 set_name, i32 n);
u32 cache_find(i32 id, u32 name);

// Named blocks of the memory caches.
constexpr u32 kCacheAllocVa = 0x40ED10;
constexpr u32 kCacheLockVa = 0x40E9B0;
constexpr u32 kCacheUnlockVa = 0x7E940000;  // reached by direct calls only: set-aside address
u32 cache_alloc(i32 id, u32 name, u32 size);
void cache_lock(i32 id, u32 name);
void cache_unlock(i32 id, u32 name);
bool cache_block_locked(i32 id, u32 name);

}  // namespace maze
