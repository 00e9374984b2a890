// The new-game step of a new game from the menu, and the reset after a saved game has been read.
#include "game/combat/combat.h"
#include "game/creatures/creatures.h"
#include "game/maze/maze.h"
#include "game/objects/objects.h"
#include "game/scripts/scripts.h"
#include "game/sound/sound.h"
#include "game/startup/graphics_services.h"
#include "game/startup/start_values.h"
#include "game/startup/startup.h"
#include "game/startup/system_services.h"
#include "game/views/views.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
// Brings the game state back to a playable start along two routes. game_restart removes creatures
// and items, writes the starting place of the party and then runs the whole of new_game_reset.
// game_after_load_reset takes a shorter list of module resets and stores its own table, without
// writing the party's place or maze itself. Both return 1.
constexpr StartValue kAfterLoadWords[] = {
    {"statue_scene_busy", 0x69C3CA, 2, 0},
    {"pending_speech_id", 0x69C714, 1, 0},
    {"timed_overlay2_frames", 0x69C3DE, 2, 0},
    {"view_rebuild", 0x69C3D2, 2, 1},
    {"passage_map_rebuild", 0x69C3D4, 2, 1},
    {"step_flag", 0x69CAF4, 1, 0},
    {"statue_state", 0x4EC8EA, 1, 0},
    {"fade_mode", 0x69C3C6, 2, 0},
    {"screen_effect_kind", 0x69C3DC, 2, 0},
    {"click_latch", 0x69C3CC, 2, 0},
    {"subpalette_loaded", 0x69C3D8, 2, -1},
    {"door_sound_request", 0x6231C4, 2, 0},
    {"graphics_set_loaded", 0x69C3E0, 2, -1},
    {"hotzone_current", 0x69C4F6, 2, -1},
    {"hotzone_anim_running", 0x69C3E2, 2, 0},
    {"hotzone_anim_mode", 0x69C3C8, 2, 1},
    {"hotzone_anim_zone", 0x699D5C, 4, 0},
    {"command_arg", 0x623F26, 2, 0},
    {"area_palette_ids[0]", 0x699D58, 2, -1},
    {"area_palette_ids[1]", 0x699D5A, 2, -1},
    {"proxmap_marks[0]", 0x69C6C0, 2, 0},
    {"proxmap_marks[1]", 0x69C6CC, 2, 0},
    {"proxmap_marks[2]", 0x69C6CA, 2, 0},
    {"proxmap_marks[3]", 0x69C6BE, 2, 0},
    {"proxmap_loaded", 0x69C4D6, 2, 0},
    {"still_count", 0x69C4BE, 2, 0},
    {"still_x", 0x69C4CE, 2, -1},
    {"still_y", 0x69C4D2, 2, -1},
    {"drop_x", 0x69C4E0, 2, -1},
    {"drop_y", 0x69C4DE, 2, -1},
    {"drop_sub_a", 0x69C4D0, 2, -1},
    {"drop_sub_b", 0x69C4CC, 2, -1},
    {"proxmap_anim_count", 0x69C4AC, 2, 0},
    {"proxmap_anim_period", 0x69C4C0, 2, 4},
    {"game_won", 0x69CAF7, 1, 0},
    {"music_rechoose", 0x4E56F4, 2, 1},
};
}  // namespace

// The place and maze are written before new_game_reset, so the resets it calls,
// party_reset_to_start among them, already run with maze 15 as the current one.
i32 game_restart() {
    mb::guest::FuncScope f(0x49A905);
    creatures::creatures_remove_all();
    objects::items_reset();
    maze::party_y = 3;
    maze::party_x = 16;
    maze::party_facing = 2;
    maze::current_maze = 15;
    // Set here because kNewGameWords has no row for graphics_set_loaded, whereas the after-load
    // table does.
    maze::graphics_set_loaded = -1;
    new_game_reset();
    return 1;
}

// Leaves out the journal, party and script variable steps of new_game_reset; running that routine
// here would put all 128 variable pairs back to 0 and 0xFFFF.
i32 game_after_load_reset() {
    mb::guest::FuncScope f(0x49A947);
    objects::dropped_items_decay_reset();
    views::working_files_reset();
    sys::hotzones_init();
    scripts::hotzones_clear_first_three();
    maze::overlay_slots_reset();
    combat::hand_delays_reset();
    creatures::creatures_remove_all();
    // Differs from the new-game table in places: fade_mode becomes 0 here but 3 there, and
    // command_arg is cleared here alone.
    store_start_values(kAfterLoadWords);
    sound::sfx_bound_reset();
    views::companion_gvars_copies_free_all();
    return 1;
}

MB_GUEST_ROUTINE(0x49A905, game_restart, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x49A947, game_after_load_reset, mb::guest::Watcom);

}  // namespace startup
