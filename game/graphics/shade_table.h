// The shade table: 88 rows of colour remaps built from the game palette by a hinted
// nearest-colour search, and the operations that set up row 0 for a single draw.
#pragma once
#include "runtime/types.h"

namespace gfx {

constexpr u32 kGamePalette = 0x673670;  // 256 x (red, green, blue), 6-bit components
constexpr u32 kCurrentMaze = 0x69C6A0;  // i16

void colour_distance_squares_init();
void shade_table_init();
void shade_table_free();
void shade_rows_rebuild(i16 selector);
void shade_row_build(i16 selector, i16 spare, i16 row);
void shade_row_ramp(i16 level, i16 row);
void shade_row_identity(i16 row, i16 selector);
void shade_row_preset(i16 preset);
i32 palette_nearest_colour(i32 red, i32 green, i32 blue);

// A search over colours a..b for the source colours c..d; the hint cursor starts at c.
void search_palette_prepare(i32 a, i32 b, i32 c, i32 d);
void search_palette_free();
// Stores a result in the cursor's hint and moves the cursor on.
void search_hint_store(i32 colour);

// The remap range of selector 5, set by the creature code.
void shade_remap_range_set(i16 source_first, i16 source_last, i16 search_first, i16 search_last);
// Where the gamma module keeps its ten 64-byte component maps (0: components unchanged).
void shade_gamma_tables_set(u32 address);

}  // namespace gfx
