/*
 * Answers the maze calls with fixed results: one handler for the whole grid, and cache lookups
 * that find nothing. The setters and resets leave all state alone, except view_invalidate, which
 * raises two rebuild flags.
 */
#include "game/maze/maze.h"

#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace maze {
namespace {
// Entry 0 of the cell handler table: the default handler.
MB_GUEST_DATA(kCellHandlerTable, u32, cell_handler_table_default, kCellHandlerDefaultVa);
}  // namespace

// The generic handler's result is dropped; the 1 returned here is its own.
i16 cell_handler_default(i32 event) {
    cell_event_generic(event);
    return 1;
}
i16 cell_event_generic(i32) {
    return 1;
}

// Without the grid every cell has handler index 0.
void maze_cell_handler_fetch(i32, i32, u32 out) {
    // Reads the table in guest memory, not the constant, so a changed entry 0 takes effect.
    wr32(out, rd32(kCellHandlerTable));
}
void maze_cell_set(i32, i32, i32, i32) {}
void view_depths_update() {}

void view_invalidate() {
    view_rebuild = 1;
    passage_map_rebuild = 1;
}

void overlay_slots_reset() {}
void caches_create() {}
void cache_release_all() {}
void wall_set_load(i32, u32, i32) {}
// Blocks made by cache_alloc are not consulted.
u32 cache_find(i32, u32) {
    return 0;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kCellHandlerDefaultVa, cell_handler_default, Watcom);
MB_GUEST_ROUTINE(kCellEventGenericVa, cell_event_generic, Watcom);
MB_GUEST_ROUTINE(0x42DFCC, maze_cell_handler_fetch, Watcom);
MB_GUEST_ROUTINE(0x42C231, maze_cell_set, Watcom);
MB_GUEST_ROUTINE(0x40338B, view_depths_update, Watcom);
MB_GUEST_ROUTINE(0x420DA0, view_invalidate, Watcom);
MB_GUEST_ROUTINE(0x41C4A0, overlay_slots_reset, Watcom);
MB_GUEST_ROUTINE(0x40F490, wall_set_load, Watcom);
MB_GUEST_ROUTINE(0x40F150, cache_find, Watcom);

}  // namespace maze
