// Hooks around the guest's drawing routines: the three screen copies, the sprite drawer's set-up
// and table builder, and the sprite draw. Each runs the guest routine unchanged; the draw marks
// the stretch in which generated sprite code belongs to a followed draw.
#pragma once
#include "runtime/dispatch.h"

void gfx_present_screen(recomp_fn unhooked);
void gfx_blit_prepare(recomp_fn unhooked);
void gfx_blit_build(recomp_fn unhooked);
void gfx_draw_sprite(recomp_fn unhooked);

// 1 while gfx_draw_sprite runs the guest draw, else 0.
int gfx_inside_draw_sprite();
