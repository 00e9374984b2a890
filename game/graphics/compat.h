// Small routines of the 2D layer's compatibility module: the silhouette fill, the wait for
// vertical retrace and the BIOS text-mode helpers.
#pragma once
#include "runtime/types.h"

namespace gfx {

void silhouette_fill(u32 buffer, i16 pitch, i16 width, u16 rows, i32 key, i32 fill);
void wait_vretrace();
void text_screen_clear();
void bios_cursor_set(i32 column, i32 row);
void text_mode_set();

}  // namespace gfx
