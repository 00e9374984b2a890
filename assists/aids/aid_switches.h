// The switches of the cheats and navigation aids. The hooks that act on them read them on the
// game thread; the session host and the settings menu set them on the main thread.
#pragma once
#include <cstdint>

// Map aids.
void cp_configure(int compass, int minimap, int reveal_map);
int cp_compass_enabled();
int cp_minimap_enabled();
int cp_reveal_map();
void cp_configure_waypoints(int waypoints, int route);
int cp_waypoints_enabled();
int cp_route_enabled();
void cp_configure_objective_text(int on);
int cp_objective_text_enabled();

// Cheats.
void mb_infinite_health_set(int on);
int mb_infinite_health_enabled();
unsigned mb_infinite_health_blocked();
void door_unlock_set(int on);
int door_unlock_enabled();
// The doors' statistics, in this order; total is the sum of the four named kinds of refusal.
struct door_stats_t {
    int32_t total;
    int32_t unlocked;
    int32_t unused1;
    int32_t unused2;
    int32_t protected_by_script;
    int32_t protected_lock_open;
    int32_t not_own_door;
};
// Counts one verdict of the door hook: 1 unlocked, 2 protected by the cell's script, 3 refused
// although the lock word is open, 4 not the party's own closed door (0 and others: not counted).
void door_count(int verdict);
void door_stats(door_stats_t* out);
void mb_unarmed_damage_set(int on);
int mb_unarmed_damage_enabled();
void nc_set(int on);
int nc_enabled();
// The no-clip outcome counters, in this order.
struct nc_stats_t {
    uint32_t through_walls;
    uint32_t across_solid;
    uint32_t refused_by_limits;
    uint32_t out_of_invalid;
    uint32_t refused_inside_invalid;
};
// Counts one outcome of the no-clip planner, kinds 2..6 in the order of nc_stats_t.
void nc_count(int kind);
void nc_stats(nc_stats_t* out);
void nc_stats_reset();
// Forgets a pending crossing and recovery, after the switch changed.
void mb_noclip_reset();

// Combat statistics of the hero's attacks, copied whole.
struct mb_combat_stats_t {
    uint32_t attacks, hits, absorbed, scaled_hits, left_alone, lethal, punches;
    uint32_t punches_benefited;  // unarmed punches whose damage the Unarmed Damage switch raised
    uint32_t punches_raised, applied;
    uint64_t hp_lost, damage, extra;
};
static_assert(sizeof(mb_combat_stats_t) == 64);
void mb_combat_stats(mb_combat_stats_t* out);
// A whole decimal 1, 2, 4, 6, 10 or 100 (nothing may follow); 1 otherwise, also for null.
int mb_damage_multiplier_parse(const char* text);
void mb_damage_multiplier_set(int factor);
int mb_damage_multiplier();
void mb_enemy_health_set(int on);
int mb_enemy_health_enabled();

// Dialogue skip.
void mb_skip_set_enabled(int on);
int mb_skip_enabled();
