// The guest scene store's switch: while it is on, the graphics hooks record what the guest draws
// for the enhanced scene renderer.
#pragma once

void gfx_scene_enable(int on);
int gfx_scene_enabled();
