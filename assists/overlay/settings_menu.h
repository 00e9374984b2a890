// The in-game settings menu's model: which row is selected, what keys and clicks do to the
// values record. The session host fills the record before each input and applies it after.
#pragma once
#include <cstdint>

// The values the menu edits, in record order. The row (setting index) that steps each field is
// given beside it; rows 20 to 25 do not follow the record order.
struct sm_values_t {
    int32_t borderless;           // row 0
    int32_t stretch;              // row 1
    int32_t vsync;                // row 2
    int32_t renderer;             // row 3, 0..1
    int32_t render_resolution;    // row 4, 0..7
    int32_t filter;               // row 5, 0..2
    int32_t integer_scaling;      // row 6
    int32_t vivid;                // row 7
    int32_t video_enhance;        // row 8
    int32_t fps_in_title;         // row 9
    int32_t resolution_in_title;  // row 10
    int32_t frame_counter;        // row 11
    int32_t skip_dialogue;        // row 12
    int32_t video_subtitles;      // row 13
    int32_t compass;              // row 14
    int32_t minimap;              // row 15
    int32_t reveal_map;           // row 16
    int32_t waypoints;            // row 17
    int32_t waypoint_route;       // row 18
    int32_t objective_text;       // row 19
    int32_t infinite_health;      // row 21
    int32_t unlock_all_doors;     // row 22
    int32_t show_enemy_health;    // row 20
    int32_t unarmed_damage;       // row 23
    int32_t no_clip;              // row 25
    int32_t damage_multiplier;    // row 24, 0..5
};
static_assert(sizeof(sm_values_t) == 26 * 4);

constexpr uint32_t kMenuRows = 27;  // 26 settings and Close
constexpr uint32_t kMenuCloseRow = 26;

struct sm_menu_t {
    uint32_t open;
    uint32_t selected;  // 0..26
};
extern sm_menu_t g_menu;

// Result flags of sm_key and sm_click.
enum : int { SM_CHANGED = 1, SM_CLOSED = 2 };

// The interface-text translator for the menu's texts; null uses them as they are.
void sm_set_translate(const char* (*translate)(const char*));
const char* sm_translate(const char* text);

void sm_open(sm_menu_t* menu);
void sm_close(sm_menu_t* menu);
// Steps the field of a setting row by +1 or -1: 1 for rows 0..25, 0 otherwise.
int sm_step(sm_values_t* values, int row, int step);
// A key of the open menu (Windows virtual-key code; repeat set for an auto-repeated press).
int sm_key(sm_menu_t* menu, sm_values_t* values, unsigned key, int down, int repeat);
// A click on a row.
int sm_click(sm_menu_t* menu, sm_values_t* values, int row);
