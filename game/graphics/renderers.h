// The scaled renderers: a sprite's run-length stream through the column programs, the remapping
// draw of a sprite's silhouette, and a plain image through whole-row program runs.
#pragma once
#include "runtime/types.h"

namespace gfx {

// Entered through the sprite-draw hook.
void sprite_render(u32 params);
void sprite_render_remap(u32 params);
void image_render(u32 params);

}  // namespace gfx
