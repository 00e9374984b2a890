// The full map's state and what the controller does to it while it is open.
#pragma once
#include <cstdint>

struct NavigationView;

struct wp_map_t {
    int32_t open;
    int32_t zoom;    // 0..3
    float centre_x;  // in cells; a cell's centre is x + 0.5
    float centre_y;
};
extern wp_map_t g_map;

// Result codes of the input operations.
enum : int { WP_MAP_NOTHING = 0, WP_MAP_MOVED = 1, WP_MAP_ZOOMED = 2, WP_MAP_CLOSED = 3 };

// Opens the map centred on the party's cell, keeping the zoom step.
void wp_map_open(wp_map_t* map, const NavigationView* view);
void wp_map_close(wp_map_t* map);
// Newly pressed controller buttons (directions merged in by the caller) while the map is open.
int wp_map_pad(wp_map_t* map, const NavigationView* view, uint32_t buttons);
