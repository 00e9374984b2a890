// The navigation view: a self-contained picture of the current level's grid and the party's
// place in it, which every navigation aid reads instead of the game's own grid.
#pragma once
#include <cstdint>

struct NavigationCell {
    uint8_t flags;  // 0x10 solid, 0x01 visited
    uint8_t sides;  // walls in the low nibble, doors in the high one (N 8, W 2, S 4, E 1)
    int16_t handler;
    int16_t state;
    int16_t key;
    uint8_t extra;
};
static_assert(sizeof(NavigationCell) == 10);

constexpr int kNavMaxSide = 54;

struct NavigationView {
    int32_t valid;        // 0: no level is known
    int32_t hold_reason;  // 0 while valid
    int32_t level;
    int32_t x;       // party column
    int32_t y;       // party row
    int32_t facing;  // 0 north, 1 west, 2 south, 3 east
    float heading;
    int32_t turning;
    int32_t width;
    int32_t height;
    int32_t grid_serial;
    int32_t state_serial;
    int32_t rewritten_in_place;
    uint8_t l13_portcullis[3];
    uint8_t l20_symbols;
    uint8_t l14_flag;
    uint8_t l2_cylinders;
    uint8_t l7_portcullis;
    uint8_t l20_cell_ready;
    uint8_t l20_cell_creature;
    NavigationCell cells[kNavMaxSide * kNavMaxSide];  // row-major, width x height used
};
