// Rectangle and line primitives on 8-bit pixel buffers; none of them clips.
#pragma once
#include "runtime/types.h"

namespace gfx {

void rect_fill(u32 at, i16 pitch, i16 width, i16 height, i16 colour);
void rect_remap(u32 at, i16 pitch, i16 width, i16 height, i16 shade_row);
void line_draw(u32 buffer, i16 x0, i16 y0, i16 x1, i16 y1, i32 colour);
void line_remap(u32 buffer, i16 x0, i16 y0, i16 x1, i16 y1, i16 shade_row);
void hline_draw(u32 buffer, i16 x, i16 y, i16 length, i32 colour);
void vline_draw(u32 buffer, i16 x, i16 y, i16 length, i32 colour);

// Left-right mirror copies of 320-wide buffers.
void screen_mirror(u32 destination, u32 source);
void row_mirror_half(u32 row);

}  // namespace gfx
