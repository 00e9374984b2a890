// The interface fonts: one proportional bitmap font at a time in a fixed buffer with its glyph
// metrics, drawn one character at a time or as a text with inline pen codes.
#pragma once
#include "runtime/types.h"

namespace gfx {

// The file and blitter services the fonts use: the group-file layer's open, length, read and
// close, and the clipped blitter of the text layout module.
struct FontServices {
    u32 (*open)(const char* name, const char* mode) = nullptr;
    i32 (*length)(u32 handle) = nullptr;
    i32 (*read)(u32 buffer, i32 size, i32 count, u32 handle) = nullptr;
    void (*close)(u32 handle) = nullptr;
    void (*blit_clipped)(u32 dest, i16 x, i16 y, u32 bitmap, i16 mode, i16 left, i16 top, i16 right,
                         i16 bottom) = nullptr;
};
void font_services_set(const FontServices& services);

constexpr u32 kFontBufferSize = 13000;

void font_cache_reset();
void font_select(i16 font);
void font_set_draw_mode(i16 mode);
i32 char_to_glyph(u8 c);
// pen_x and pen_y are guest addresses of 16-bit words.
i32 glyph_draw(u8 c, u32 pen_x, u32 pen_y, i16 origin_x, i16 origin_y);
void text_draw(u32 text, i16 pen_x, i16 pen_y, i16 origin_x, i16 origin_y);

i16 font_current();
i16 glyph_width(i32 glyph);
i16 glyph_x_offset(i32 glyph);
i16 glyph_y_offset(i32 glyph);
i16 text_line_height();
i16 text_space_advance();

}  // namespace gfx
