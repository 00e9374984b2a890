// The sprite scaling state (the destination box, its source size and the four cuts), its setters,
// and the drawing entry points that turn it into a parameter block for a renderer.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

#pragma pack(push, 1)
struct ScaleSettings {
    i32 scale_src_width;
    i32 scale_src_height;
    i32 scale_dest_width;
    i32 scale_dest_height;
    i32 scale_clip_left;
    i32 scale_clip_right;
    i32 scale_clip_top;
    i32 scale_clip_bottom;
};
#pragma pack(pop)
MB_RECORD_SIZE(ScaleSettings, 32);

// The settings in force, and the copy that the natural-size entry points put back.
ScaleSettings* scale_settings();
ScaleSettings* scale_saved();

void scale_set_width(u32 handle, i16 dest_width, i16 source_width, i16 ignored);
void scale_set_height(u32 handle, i16 dest_height, i16 source_height, i16 ignored);
void scale_set_clip_left(i32 amount);
void scale_set_clip_right(i32 amount);
void scale_set_clip_top(i32 amount);
void scale_set_clip_bottom(i32 amount);

void sprite_draw_scaled(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror);
void sprite_draw_ex(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror);
void sprite_draw(u32 sprite, u32 dest, i32 shade);
void sprite_draw_plain(u32 sprite, u32 dest);
void sprite_draw_tinted(u32 sprite, u32 dest, i16 shade, u32 mask);
void sprite_draw_mirrored_tinted(u32 sprite, u32 dest, u32 ignored, i16 shade, u32 mask);
void sprite_draw_whole(u32 sprite, u32 dest);
void sprite_draw_natural_mirrored(u32 sprite, u32 dest);
void sprite_draw_natural(u32 sprite, u32 dest, i32 shade, i32 mask, i32 mirror);

void image_draw_scaled(u32 block, i16 ignored_width, i16 width, i16 height, u32 dest,
                       i16 ignored_pitch, i16 ignored, i16 shade);

}  // namespace gfx
