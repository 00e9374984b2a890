// Pictures of the emulated screen: a 32-bit XRGB picture of any graphics mode for the
// presenter, an indexed copy with its palette for scene capture in mode 13h, and a one-line
// summary of the adapter for debugging.
#pragma once
#include "runtime/types.h"

// One palette entry as XRGB: each 6-bit component c widens to c * 4 + c / 16.
u32 dos32_palette_xrgb(const u8 rgb[3]);
// All 256 palette entries as XRGB.
void dos32_palette_convert(u32 out[256]);

// Writes the visible picture (at most max_w x max_h, rows packed at the returned width) and its
// size; returns 1, or 0 in the modes below 12h where nothing is written.
int dos32_frame(u32* out, int max_w, int max_h, int* w_out, int* h_out);
// Copies the chained mode 13h screen of exactly width x height and its palette; returns 0 and
// writes nothing in any other case.
int dos32_frame_indexed(u8* out, int width, int height, u32* palette_out);
// Prints the adapter summary line on standard output.
void dos32_vga_dump();
