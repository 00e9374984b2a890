// Entry into a maze: the per-level tables emptied, the maze's own initialisation run from the
// level init table, the cell handler, cursor, hot zones and view fitted to the party, the
// arrival event sent and the graphics of a creature near the party loaded ahead.
#include "game/combat/combat.h"
#include "game/creatures/creatures.h"
#include "game/loop/main_loop.h"
#include "game/maze/maze.h"
#include "game/objects/objects.h"
#include "game/scripts/scripts.h"
#include "game/sound/sound.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
// The shapes of the two families of routines called through guest addresses.
void level_initialiser_signature(i32) {}
i16 cell_handler_signature(i32) {
    return 0;
}
using LevelInitialiser = mb::guest::Routine<&level_initialiser_signature, mb::guest::Watcom>;
using CellHandler = mb::guest::Routine<&cell_handler_signature, mb::guest::Watcom>;

}  // namespace

void level_enter() {
    mb::guest::FuncScope f(0x434EB0);
    sys::level_groups_fetch();
    scripts::cell_markers_reset();
    for (u32 s = 0; s < maze::kLevelSlots; ++s) {
        wr16(maze::kLevelSlotActive + 2 * s, 0);
        wr16(maze::kLevelSlotDelay + 2 * s, 0);
        wr16(maze::kLevelSlotCountdown + 2 * s, 0);
        wr16(maze::kLevelSlotY + 2 * s, 0);
        wr16(maze::kLevelSlotX + 2 * s, 0);
    }
    maze::level_slot_fired = -1;
    objects::wall_niches_reset();
    maze::current_cell_handler = rd32(maze::kCellHandlerTable);
    objects::bgobj_anim_data_load(maze::current_maze);
    objects::bgobj_level_sprites_update(maze::current_maze);
    const i16 number = maze::current_maze;
    // A maze number from a damaged save must not call through the table that follows.
    if (number < 1 || number > static_cast<i16>(scripts::kLevelCount)) {
        TextFrame t;
        sys::fatal_error(t.text("Maze %d is not a level of the game."),
                         {static_cast<u32>(static_cast<i32>(number))});
    }
    const u32 init = rd32(scripts::kLevelInitTable + 4 * static_cast<u32>(number));
    if (const recomp_fn fn = recomp_resolve(init)) LevelInitialiser::call_through(fn, number);
    creatures::creatures_update_active_lists();
    maze::maze_cell_handler_fetch(maze::party_x, maze::party_y,
                                  maze::current_cell_handler.address());
    gfx::cursor_set_shape(0);
    sys::hotzones_reset_game_view();
    maze::view_depths_update();
    maze::view_invalidate();
    maze::frame_backdrop_shift = 0;
    loop::screen_mode = 0;
    if (const recomp_fn fn = recomp_resolve(maze::current_cell_handler))
        CellHandler::call_through(fn, 1);
    maze::maze_cell_set(3, maze::party_x, maze::party_y, 1);
    combat::hand_delays_reset();
    const i16 kind = sound::creature_search_near_party();
    if (kind >= 0) {
        TextFrame t;
        const u32 name = t.alloc(16);
        creatures::creature_kind_file_names_tmp(name, kind);
        maze::wall_set_load(1, name, -1);
    }
}

MB_GUEST_ROUTINE(0x434EB0, level_enter, mb::guest::Watcom);

}  // namespace startup
