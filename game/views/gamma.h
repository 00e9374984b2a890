// The brightness correction on the way to the DAC: ten 64-entry component maps chosen by the
// gamma level, the upload of a run of palette colours through them and the single-colour write.
#pragma once
#include "runtime/guest/memory_view.h"

namespace views {

constexpr u32 kGammaTables = 0x651278;  // ten tables of 64 bytes
constexpr mb::guest::Global<i16> gamma_level{0x69C6A2};

constexpr u32 kPaletteSetGammaVa = 0x497FD7;
constexpr u32 kDacSetColorGammaVa = 0x7E600000;

void palette_set_gamma(u32 colours, i16 first, i16 count);
void dac_set_color_gamma(i16 index, i16 red, i16 green, i16 blue);

}  // namespace views
