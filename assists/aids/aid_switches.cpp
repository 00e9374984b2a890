/*
 * Keeps the on/off aids as atomic integers, so a setter on one thread and a reader on another need
 * no lock. Setters store a nonzero argument as 1, while the damage factor falls back to 1 unless
 * it belongs to a fixed set. Door and no-clip outcomes are added up in atomic arrays and read out
 * field by field; the combat record is instead copied whole under a spin lock.
 */
#include "assists/aids/aid_switches.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> compass{0}, minimap{0}, reveal{0}, waypoints{0}, route{0}, objective_text{0};
std::atomic<int> infinite_health{0}, unlock_doors{0}, unarmed{0}, no_clip{0}, enemy_health{0};
std::atomic<int> skip_dialogue{0};
std::atomic<int> damage_factor{1};
std::atomic<unsigned> health_blocked{0};
// Indexed directly by the verdict, so element 0 stays at zero.
std::atomic<int32_t> door_counts[5];
std::atomic<uint32_t> nc_counts[5];

// Held at 1 while the combat record is being copied; a writer has to hold it too, or a copy could
// mix old and new fields.
std::atomic<uint8_t> combat_lock{0};
mb_combat_stats_t combat{};

int bit(int on) { return on ? 1 : 0; }
bool allowed_factor(long v) { return v == 1 || v == 2 || v == 4 || v == 6 || v == 10 || v == 100; }
}  // namespace

void cp_configure(int c, int m, int r) {
    compass = bit(c);
    minimap = bit(m);
    reveal = bit(r);
}
int cp_compass_enabled() { return compass; }
int cp_minimap_enabled() { return minimap; }
int cp_reveal_map() { return reveal; }
void cp_configure_waypoints(int w, int r) {
    waypoints = bit(w);
    route = bit(r);
}
int cp_waypoints_enabled() { return waypoints; }
int cp_route_enabled() { return route; }
void cp_configure_objective_text(int on) { objective_text = bit(on); }
int cp_objective_text_enabled() { return objective_text; }

void mb_infinite_health_set(int on) { infinite_health.exchange(bit(on)); }
int mb_infinite_health_enabled() { return infinite_health; }
unsigned mb_infinite_health_blocked() { return health_blocked; }
void door_unlock_set(int on) { unlock_doors = bit(on); }
int door_unlock_enabled() { return unlock_doors; }
void mb_unarmed_damage_set(int on) { unarmed = bit(on); }
int mb_unarmed_damage_enabled() { return unarmed; }
void nc_set(int on) { no_clip = bit(on); }
int nc_enabled() { return no_clip; }

void door_count(int verdict) {
    // The range check also guards the array index, so a verdict of 0 or 5 leaves the counts alone.
    if (verdict >= 1 && verdict <= 4) door_counts[verdict].fetch_add(1);
}
void door_stats(door_stats_t* out) {
    *out = door_stats_t{};
    // Each counter is loaded once and the total is built from those loaded values, so it matches
    // the fields even if a verdict is counted meanwhile.
    out->unlocked = door_counts[1].load();
    out->protected_by_script = door_counts[2].load();
    out->protected_lock_open = door_counts[3].load();
    out->not_own_door = door_counts[4].load();
    out->total =
        out->unlocked + out->protected_by_script + out->protected_lock_open + out->not_own_door;
}

void nc_count(int kind) {
    // Kinds start at 2 and the array at 0: kind 4 lands in element 2, the refusals by limits.
    if (kind >= 2 && kind <= 6) nc_counts[kind - 2].fetch_add(1);
}
void nc_stats(nc_stats_t* out) {
    out->through_walls = nc_counts[0].load();
    out->across_solid = nc_counts[1].load();
    out->refused_by_limits = nc_counts[2].load();
    out->out_of_invalid = nc_counts[3].load();
    out->refused_inside_invalid = nc_counts[4].load();
}
void nc_stats_reset() {
    for (auto& c : nc_counts) c.exchange(0);
}
// The no-clip movement's pending crossing and recovery are cleared here; no such state is kept
// beside the switch yet, so there is nothing to clear.
void mb_noclip_reset() {}

void mb_combat_stats(mb_combat_stats_t* out) {
    // Spins until the previous value was 0, which means this caller took the lock.
    while (combat_lock.exchange(1)) {
    }
    *out = combat;
    combat_lock.store(0);
}

int mb_damage_multiplier_parse(const char* text) {
    if (!text || !*text) return 1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // strtol skips a leading space and accepts a sign, so the first character is tested
    // separately: "+4" gives 1, and so does "4x", where parsing stops at the x.
    if (*end != 0 || text[0] == ' ' || text[0] == '+' || text[0] == '-') return 1;
    return allowed_factor(v) ? static_cast<int>(v) : 1;
}
void mb_damage_multiplier_set(int factor) { damage_factor = allowed_factor(factor) ? factor : 1; }
int mb_damage_multiplier() { return damage_factor; }
void mb_enemy_health_set(int on) { enemy_health = bit(on); }
int mb_enemy_health_enabled() { return enemy_health; }

void mb_skip_set_enabled(int on) { skip_dialogue = bit(on); }
int mb_skip_enabled() { return skip_dialogue; }
