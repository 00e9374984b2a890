// The switches of the cheats and navigation aids. The hooks that act on them read them on the
// game thread; the session host and the settings menu set them on the main thread.
#pragma once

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
void mb_unarmed_damage_set(int on);
int mb_unarmed_damage_enabled();
void nc_set(int on);
int nc_enabled();
// A whole decimal 1, 2, 4, 6, 10 or 100 (nothing may follow); 1 otherwise, also for null.
int mb_damage_multiplier_parse(const char* text);
void mb_damage_multiplier_set(int factor);
int mb_damage_multiplier();
void mb_enemy_health_set(int on);
int mb_enemy_health_enabled();

// Dialogue skip.
void mb_skip_set_enabled(int on);
int mb_skip_enabled();
