// The caption font: a fixed-pitch 6 x 9 cell font read from an image sheet, drawn over a
// darkened background for spoken-line captions and overlay texts.
#pragma once
#include "runtime/types.h"

namespace gfx {

// The dirty-tile map of the frame step, which the caption drawers mark; empty: nothing marked.
void caption_dirty_mark_set(void (*dirty_tiles_mark)(i32 x0, i32 y0, i32 x1, i32 y1));

i32 caption_font_load(u32 name);
void caption_glyph_draw(u8 code);
void caption_text_draw(u32 text, i32 x, i32 y);
void caption_page_draw(u32 text);

// Row r (0..7) of the glyph of code c (0x20..0xAF).
u8 caption_glyph_row(u8 code, u32 r);

}  // namespace gfx
