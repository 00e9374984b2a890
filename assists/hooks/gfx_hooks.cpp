/*
 * Runs each guest drawing routine unchanged; the sprite draw's flag is restored to its earlier
 * value, not cleared, so nested draws stay marked.
 */
#include "assists/hooks/gfx_hooks.h"

namespace {
bool g_in_draw = false;
}

void gfx_present_screen(recomp_fn unhooked) {
    unhooked();
}

void gfx_blit_prepare(recomp_fn unhooked) {
    unhooked();
}

void gfx_blit_build(recomp_fn unhooked) {
    unhooked();
}

void gfx_draw_sprite(recomp_fn unhooked) {
    const bool outer = g_in_draw;
    g_in_draw = true;
    unhooked();
    g_in_draw = outer;
}

int gfx_inside_draw_sprite() {
    return g_in_draw ? 1 : 0;
}
