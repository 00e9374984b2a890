// The save folder tree and the state from which every new game starts.
#include <cstdio>

#include "game/combat/combat.h"
#include "game/creatures/creatures.h"
#include "game/crt/dos_files.h"
#include "game/loop/main_loop.h"
#include "game/maze/maze.h"
#include "game/objects/objects.h"
#include "game/scripts/scripts.h"
#include "game/sound/sound.h"
#include "game/startup/exit.h"
#include "game/startup/graphics_services.h"
#include "game/startup/start_values.h"
#include "game/startup/startup.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "game/views/views.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
// Prepares the disk and the guest globals for a fresh game. save_folders_create touches the disk,
// while new_game_reset works on guest memory and returns 1. The reset first stops the timers and
// empties the event queue, then has the other modules clear their own data, and after that stores
// kNewGameWords and copies the counters from defaults held in the image. That order lets the
// table's values stand where an earlier reset has written the same word. game_restart runs
// new_game_reset once it has placed the party.
constexpr u32 kCellEventGenericVa = 0x42C36A;

// store_start_values goes by address, width and value; the name is a label it does not read, which
// is why char_sheet can stand on several rows. A negative value is cut to its width, so held_item
// -5 is stored as 0xFFFB in 2 bytes. The view_rebuild row sets the same word as
// view_redraw_request.
constexpr StartValue kNewGameWords[] = {
    {"current_cell_handler", 0x699DF4, 4, kCellEventGenericVa},
    {"level_exit_handler", 0x699DEC, 4, 0},
    {"held_item", 0x69C6A8, 2, -5},
    {"cursor_mode", 0x69C6B4, 2, -7},
    {"step_flag", 0x69CAF4, 1, 0},
    {"move_finished", 0x650D9A, 2, 1},
    {"party_level", 0x69C42C, 2, 0},
    {"area_palette_ids[0]", 0x699D58, 2, -1},
    {"area_palette_ids[1]", 0x699D5A, 2, -1},
    {"game_loading", 0x699D84, 4, 0},
    {"palette_hold", 0x699D88, 4, 0},
    {"floor_spot_sound_played", 0x69C70E, 2, 0},
    {"floor_spot_lock", 0x69C70A, 2, 0},
    {"hotzone_current", 0x69C4F6, 2, -1},
    {"hotzone_anim_running", 0x69C3E2, 2, 0},
    {"hotzone_anim_mode", 0x69C3C8, 2, 1},
    {"hotzone_anim_zone", 0x699D5C, 4, 0},
    {"subpalette_loaded", 0x69C3D8, 2, -1},
    {"screen_shade_level", 0x69C6D4, 2, 0},
    {"view_ready_flag", 0x69CAF5, 1, 1},
    {"click_latch", 0x69C3CC, 2, 0},
    {"busy_count", 0x69C6BA, 2, 0},
    {"npc_zone_mode", 0x69C6FC, 2, -1},
    {"npc_current", 0x69C6EA, 2, -1},
    {"npc_item_kind", 0x69C6EE, 2, -1},
    {"npc_zone_save_area.active", 0x69CAD9, 2, 0},
    {"npc_zone_save_area.rect", 0x69CADF, 2, -1},
    {"npc_zone_save_area.param", 0x69CAF2, 2, 0},
    {"npc_kind140_count", 0x69C6DC, 2, 0},
    {"still_count", 0x69C4BE, 2, 0},
    {"still_x", 0x69C4CE, 2, -1},
    {"still_y", 0x69C4D2, 2, -1},
    {"char_sheet", 0x69C67E, 2, 1},
    {"char_sheet", 0x69C688, 2, 1},
    {"char_sheet", 0x69C676, 2, 1},
    {"char_sheet", 0x69C680, 2, 0},
    {"char_sheet", 0x69C696, 2, 0},
    {"char_sheet", 0x69C67C, 2, 2},
    {"char_sheet", 0x69C690, 2, 1},
    {"char_sheet", 0x69C67A, 2, 0},
    {"char_sheet", 0x69C68A, 2, 1},
    {"char_sheet", 0x69C694, 2, 1},
    {"char_sheet", 0x69C684, 2, 0},
    {"char_sheet", 0x69C68C, 2, 0},
    {"char_sheet", 0x69C672, 2, 0},
    {"fade_mode", 0x69C3C6, 2, 3},
    {"screen_effect_kind", 0x69C3DC, 2, 0},
    {"palette_effect_active", 0x69C456, 2, 0},
    {"door_sound_request", 0x6231C4, 2, 0},
    {"view_rebuild", 0x69C3D2, 2, 1},
    {"passage_map_rebuild", 0x69C3D4, 2, 1},
    {"pending_speech_id", 0x69C714, 1, 0},
    {"cell_marker_free_head", 0x69C4E8, 2, 0},
    {"circle_mark_x", 0x69C6E0, 2, -1},
    {"circle_mark_y", 0x69C6DE, 2, -1},
    {"circle_mark_facing", 0x69C6F2, 2, -1},
    {"circle_mark_maze", 0x69C6FE, 2, -1},
    {"circle_return_x", 0x69C702, 2, -1},
    {"circle_return_y", 0x69C700, 2, -1},
    {"circle_return_facing", 0x69C6F8, 2, -1},
    {"circle_return_maze", 0x69C6F0, 2, -1},
    {"disturbance_level", 0x69C6E6, 2, 0},
    {"disturbance_timer", 0x69C6EC, 2, -1},
    {"timed_overlay1_frames", 0x69C3D0, 2, 0},
    {"timed_overlay2_frames", 0x69C3DE, 2, 0},
    {"timed_overlay2_enabled", 0x69C6AC, 2, 0},
    {"statue_scene_busy", 0x69C3CA, 2, 0},
    {"statue_state", 0x4EC8EA, 1, 0},
    {"missile_lock", 0x69C6D6, 2, 0},
    {"carried_first", 0x69C69C, 2, -4},
    {"carried_count", 0x69C678, 2, 0},
    {"inventory_scroll_row", 0x69C682, 2, 0},
    {"inventory_scroll_offset", 0x69C68E, 2, 0},
    {"proxmap_marks[0]", 0x69C6C0, 2, 0},
    {"proxmap_marks[1]", 0x69C6CC, 2, 0},
    {"proxmap_marks[2]", 0x69C6CA, 2, 0},
    {"proxmap_marks[3]", 0x69C6BE, 2, 0},
    {"proxmap_loaded", 0x69C4D6, 2, 0},
    {"drop_x", 0x69C4E0, 2, -1},
    {"drop_y", 0x69C4DE, 2, -1},
    {"drop_sub_a", 0x69C4D0, 2, -1},
    {"drop_sub_b", 0x69C4CC, 2, -1},
    {"proxmap_anim_count", 0x69C4AC, 2, 0},
    {"proxmap_anim_period", 0x69C4C0, 2, 4},
    {"save_spare_words[0]", 0x69C6E8, 2, 0},
    {"save_spare_words[1]", 0x69C706, 2, 0},
    {"save_spare_words[2]", 0x69C710, 2, 0},
    {"busy_count2", 0x69C6DA, 2, 0},
    {"music_rechoose", 0x4E56F4, 2, 1},
    {"maze3_switch", 0x69C712, 2, 0},
    {"maze2_flag", 0x69C708, 2, 0},
    {"maze14_flag", 0x69C70C, 2, 0},
    {"maze13_flag", 0x69C6F6, 2, 0},
    {"maze14_switch_a", 0x69C6E2, 2, 1},
    {"maze14_switch_b", 0x69C6E4, 2, 1},
    {"maze4_flag", 0x69C6C4, 2, 0},
    {"maze5_flag", 0x69C6D0, 2, 0},
    {"maze9_state", 0x69C6CE, 2, 0},
    {"maze20_flag", 0x69C692, 2, 0},
    {"final_slot_count", 0x69C6D8, 2, 0},
    {"game_won", 0x69CAF7, 1, 0},
};

// Built-in defaults of the two timed counters and of the per-maze use counters.
constexpr u32 kTimedCounter1 = 0x69C2C4;
constexpr u32 kTimedCounter2 = 0x69C2CE;
constexpr u32 kTimedCounterDefaults1 = 0x4E4DB0;
constexpr u32 kTimedCounterDefaults2 = 0x4E4DBA;
// The two records and the final slots lie back to back: 0x69C2C4 + 10 = 0x69C2CE, and 10 more
// gives 0x69C2D8. A larger count here would make each copy run into its neighbour.
constexpr u32 kTimedCounterBytes = 10;
constexpr u32 kFinalSlots = 0x69C2D8;
constexpr u32 kUniversalVariables = 0x67E0E0;
constexpr u32 kLevelUseCounters = 0x699A70;
// One default byte for each row of 22 counters, so these 8 bytes fill 8 * 22 = 176 bytes at
// kLevelUseCounters.
constexpr u32 kLevelUseDefaults = 0x4ECBDD;
constexpr u32 kScaleContexts[] = {0x699DF0, 0x699DE8, 0x699DE4, 0x699DE0};

#pragma pack(push, 1)
// Must stay packed: three 2-byte fields put period at offset 6. With natural alignment it would
// move to offset 8 and the record would grow to 12 bytes, no longer matching the 10 that
// copy_bytes moves.
struct TimedCounterDefaults {
    i16 value, maximum, slot;
    i32 period;
};
#pragma pack(pop)
MB_RECORD_SIZE(TimedCounterDefaults, 10);
MB_GUEST_DATA(kTimedCounterDefaults1, TimedCounterDefaults, timed_counter_1_defaults,
              {0, 2, -1, 0});
MB_GUEST_DATA(kTimedCounterDefaults2, TimedCounterDefaults, timed_counter_2_defaults,
              {0, 5, -1, 21600});
using UseDefaults = u8[8];
MB_GUEST_DATA(kLevelUseDefaults, UseDefaults, level_use_defaults,
              {0xFF, 0x02, 0x02, 0x02, 0xFF, 0xFF, 0x02, 0xFF});

void copy_bytes(u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; ++i) wr8(to + i, rd8(from + i));
}
}  // namespace

// The parent folder is made first because mkdir creates a single level at a time. The results of
// mkdir and remove are not looked at, so a folder that already exists or a file that is absent
// does not stop the routine, and it can run again over an existing tree.
void save_folders_create() {
    mb::guest::FuncScope f(0x499D0E);
    TextFrame t;
    crt::mkdir(t.text("savegame"));
    // Gives game00 to game19. The longest name takes 15 characters and its terminator, well within
    // the 32 bytes.
    for (int n = 0; n < 20; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "savegame\\game%02d", n);
        TextFrame folder;
        crt::mkdir(folder.text(name));
    }
    // These five lie directly in savegame; the contents of the numbered folders are left alone.
    for (const char* file : {"savegame\\imptext.txt", "savegame\\bmap.dat", "savegame\\runes.dat",
                             "savegame\\inven.txt", "savegame\\notes.dat"}) {
        TextFrame name;
        crt::remove(name.text(file));
    }
}

// Timers and queued events go first, so that nothing left from the previous game is still pending
// while the tables are emptied. hotzones_init comes before hotzones_clear_first_three, the same
// order as in game_after_load_reset.
i32 new_game_reset() {
    mb::guest::FuncScope f(0x499D86);
    loop::timers_stop_all();
    loop::event_queue_reset();
    objects::dropped_items_decay_reset();
    views::placed_marks_reset();
    views::rune_circles_reset();
    views::working_files_reset();
    views::journal_reset();
    scripts::npc_zone_clear_forward();
    maze::overlay_slots_reset();
    sys::hotzones_init();
    scripts::hotzones_clear_first_three();
    scripts::cell_markers_reset();
    combat::missiles_reset_all();
    objects::bgobjects_reset();
    creatures::creatures_reset();
    views::party_reset_to_start();
    party_hands_reset();
    combat::hand_delays_reset();
    // scale_context_get is called afresh for each of the four addresses, so each receives the
    // result of its own call.
    for (const u32 at : kScaleContexts) wr32(at, static_cast<u32>(combat::scale_context_get()));
    store_start_values(kNewGameWords);
    copy_bytes(kTimedCounter1, kTimedCounterDefaults1, kTimedCounterBytes);
    copy_bytes(kTimedCounter2, kTimedCounterDefaults2, kTimedCounterBytes);
    loop::npc_zone_clear();
    // Nine words, each 0xFFFF, which reads as -1 when taken as a signed word.
    for (u32 i = 0; i < 9; ++i) wr16(kFinalSlots + 2 * i, 0xFFFF);
    sound::sfx_bound_reset();
    // Each entry is a pair of words, the first 0 and the second 0xFFFF. Entry 1, for example, has
    // 0 at 0x67E0E4 and 0xFFFF at 0x67E0E6.
    for (u32 i = 0; i < 128; ++i) {
        wr16(kUniversalVariables + 4 * i, 0);
        wr16(kUniversalVariables + 4 * i + 2, 0xFFFF);
    }
    // The default is picked by row, not by column. Row 1 covers 0x699A86 to 0x699A9B, and all 22
    // of its bytes become 0x02, the second default.
    for (u32 row = 0; row < 8; ++row)
        for (u32 i = 0; i < 22; ++i)
            wr8(kLevelUseCounters + 22 * row + i, rd8(kLevelUseDefaults + row));
    views::companion_gvars_copies_free_all();
    objects::item_type_field_set(5, 175, 4);
    // Replaces just the value 0; a mouse option that is already set survives a new game.
    if (sys::cfg_mouse_option == 0) sys::cfg_mouse_option = 2;
    return 1;
}

MB_GUEST_ROUTINE(0x499D0E, save_folders_create, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x499D86, new_game_reset, mb::guest::Watcom);

}  // namespace startup
