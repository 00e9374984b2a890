// The start values that game_system_init gives the globals of the other game modules before play
// begins: group A right after the start-up checks, group B after the fourteen handles of the
// interface have been emptied.
#include "game/startup/start_values.h"

#include "game/startup/startup.h"

namespace startup {
namespace {
// Holds two tables of fixed values and the two routines that store them into guest memory. Both
// routines hand their table to store_start_values, which walks it from first row to last and
// writes each value at its address in the given width. The groups are kept apart so that
// game_system_init can run its middle steps between them. They have no address in common, so group
// B does not undo anything that group A stored.
constexpr StartValue kGroupA[] = {
    {"char_panel_switch", 0x69C51E, 2, 1},       {"body_panel_enabled", 0x69C51C, 2, 1},
    {"tick_wait_armed", 0x69C3CE, 2, 0},         {"tick_timer_state", 0x69C522, 2, -1},
    {"tick_timer_state_saved", 0x69C4E6, 2, -1}, {"tick_rate_cap", 0x69A154, 4, 0},
};

// Every row is 2 bytes wide, so values must fit a signed 16-bit word; negative ones are stored in
// two's complement, -100 as 0xFF9C and -256 as 0xFF00. No address occurs twice, so the order of
// the rows does not change the result. missile_step_half is a separate row holding half of
// missile_step_value, -256 / 2 = -128, and nothing here derives one from the other: a change to
// the first needs a matching change to the second.
constexpr StartValue kGroupB[] = {
    {"body_view_redraw", 0x69C530, 2, 0},
    {"body_view_refresh", 0x69C534, 2, 0},
    {"menu_entered", 0x69C52C, 2, 0},
    {"show_position", 0x69C532, 2, 0},
    {"show_version", 0x69C52E, 2, 0},
    {"hand_attack_ready[0]", 0x675550, 2, 0},
    {"hand_attack_ready[1]", 0x675552, 2, 0},
    {"hand_attack_ready[2]", 0x675554, 2, 0},
    {"hand_attack_ready[3]", 0x675556, 2, 0},
    {"hand_attack_item[0]", 0x675548, 2, -100},
    {"hand_attack_item[1]", 0x67554A, 2, -100},
    {"hand_attack_item[2]", 0x67554C, 2, -100},
    {"hand_attack_item[3]", 0x67554E, 2, -100},
    {"level_ready", 0x69C514, 2, 1},
    {"throw_allowed", 0x69C50E, 2, 1},
    {"scroll_shown", 0x69C520, 2, -1},
    {"statue_scene_slot", 0x69C524, 2, -1},
    {"script_event_arg", 0x650D4E, 2, -1},
    {"item_create_arg", 0x69C486, 2, 0},
    {"light_missile_on", 0x69C4A0, 2, 0},
    {"light_missile_a", 0x69C48E, 2, 0},
    {"light_missile_b", 0x69C490, 2, 0},
    {"hands_idle_member", 0x69C480, 2, 0},
    {"runecaster_rune", 0x69C47E, 2, -100},
    {"hit_event_code", 0x69C48C, 2, 0},
    {"hit_event_a", 0x69C484, 2, 0},
    {"hit_event_b", 0x69C482, 2, 0},
    {"view_offset_on", 0x69C492, 2, 0},
    {"view_offset_a", 0x69C48A, 2, 0},
    {"view_offset_b", 0x69C488, 2, 0},
    {"maze_width", 0x69C4F4, 2, 0},
    {"maze_height", 0x69C4F2, 2, 0},
    {"view_items_dirty", 0x69C47A, 2, 1},
    {"view_items_count", 0x69C47C, 2, 0},
    {"floor_item_hover", 0x69C496, 2, -1},
    {"hotzone_count", 0x69C5CE, 2, 22},
    {"char_panel_offset_on", 0x69C4FC, 2, 1},
    {"char_panel_keep_zone", 0x69C4EE, 2, 1},
    {"body_view_pending", 0x69C502, 2, 0},
    {"cursor_hot_x", 0x69C498, 2, 0},
    {"cursor_hot_y", 0x69C49C, 2, 0},
    {"niche_view_state", 0x69C49E, 2, 0},
    {"cursor_anim_frame", 0x69C452, 2, 0},
    {"cursor_anim_period", 0x69C44E, 2, 1},
    {"cursor_anim_countdown", 0x69C45E, 2, 1},
    {"body_view_animating", 0x69C44C, 2, 0},
    {"party_moving", 0x69C46C, 2, 0},
    {"body_view_with_panel", 0x69C458, 2, 0},
    {"missile_step_value", 0x69C45C, 2, -256},
    {"missile_step_half", 0x69C470, 2, -128},
    {"cursor_item_use_flag", 0x69C476, 2, 0},
    {"scroll_screen_item", 0x69C46E, 2, -1},
    {"wall_pass_active", 0x69C468, 2, 0},
    {"creature_event_running", 0x69C44A, 2, 0},
    {"view_step_phase", 0x69C448, 2, 0},
    {"party_stepping_back", 0x69C454, 2, 0},
    {"item_drop_flag", 0x69C460, 2, 0},
    {"view_pass_on", 0x69C450, 2, 1},
    {"screen_tint_on", 0x69C6AA, 2, 0},
    {"body_strip_switch", 0x69C45A, 2, 1},
    {"pointer_visible", 0x69C504, 2, 1},
    {"pointer_active", 0x69C4F0, 2, 1},
    {"depth_limit_on", 0x69C4E4, 2, 0},
    {"door_state_ahead", 0x69C4E2, 2, 0},
    {"door_closed_ahead", 0x69C4DC, 2, 0},
    {"door_anim_a[0]", 0x69A144, 2, 1000},
    {"door_anim_a[1]", 0x69A146, 2, 1000},
    {"door_anim_b[0]", 0x69A148, 2, -1},
    {"door_anim_b[1]", 0x69A14A, 2, -1},
    {"held_kind_flag", 0x69C3EE, 2, 0},
    {"body_scroll_max", 0x69C506, 2, 5},
    {"body_slot_w", 0x69C50A, 2, 26},
    {"body_slot_h", 0x69C500, 2, 20},
    {"body_slot_gap", 0x69C508, 2, 1},
    {"body_entry_x", 0x69C570, 2, 249},
    {"body_entry_y", 0x69C572, 2, 85},
    {"char_panel_style", 0x69C4EC, 2, 4},
    {"video_mode_code", 0x69C49A, 2, 200},
    {"char_panel_step", 0x69C4FE, 2, 4},
    {"rune_bar_value", 0x69C4FA, 2, 0},
};
}  // namespace

// The table's length travels with it as a span, so a new row needs no count to be changed.
// tick_rate_cap is the one 4-byte row.
void start_values_group_a() {
    store_start_values(kGroupA);
}
// Opens no guest scope and is not registered at a guest address, like group A; host code calls it
// directly.
void start_values_group_b() {
    store_start_values(kGroupB);
}

}  // namespace startup
