/*
 * Sends palette colours to the VGA DAC through the brightness map of the current gamma level. Both
 * entry points keep pure black at zero whatever the map holds, then write an index to port 0x3C8
 * and three components to 0x3C9. The palette run is uploaded in pieces that each wait for a
 * retrace, while the single colour is written at once.
 */
#include "game/views/gamma.h"

#include "runtime/guest/routine.h"
#include "runtime/ports.h"

namespace views {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;

constexpr u32 kWaitVretraceVa = 0x417700;
constexpr i16 kPiece = 128;

// The table of the current level; a level outside 0..9 (a damaged save) takes the nearest end.
u32 table() {
    i16 level = gamma_level;
    if (level < 0) level = 0;
    if (level > 9) level = 9;
    return kGammaTables + 64 * static_cast<u32>(level);
}

u8 corrected(u32 t, u8 component) {
    // The mask keeps the lookup inside the 64-byte map; a component of 70 reads entry 6.
    return rd8(t + (component & 63u));
}

// The 2D layer's wait for the start of a vertical retrace, at its guest address.
void no_arguments() {}
// Returns at once when no routine is registered at the address, so the upload goes on without
// waiting.
void wait_vretrace() {
    if (const recomp_fn fn = recomp_resolve(kWaitVretraceVa))
        mb::guest::Routine<&no_arguments, Watcom>::call_through(fn);
}

}  // namespace

void palette_set_gamma(u32 colours, i16 first, i16 count) {
    FuncScope f(kPaletteSetGammaVa);
    if (count <= 0 || first < 0) return;
    // Keeps the run within the 256 entries and the work buffer: first 250 with count 10 leaves 6.
    // A first of 256 or more leaves zero or less, and neither loop runs.
    if (first + count > 256) count = static_cast<i16>(256 - first);
    const u32 t = table();
    u8 work[768];
    // All lookups are done before the first wait, leaving just port writes after each retrace.
    for (i32 i = 0; i < count; ++i) {
        const u32 at = colours + 3 * static_cast<u32>(i);
        const u8 r = rd8(at), g = rd8(at + 1), b = rd8(at + 2);
        const bool black = r == 0 && g == 0 && b == 0;
        work[3 * i] = black ? 0 : corrected(t, r);
        work[3 * i + 1] = black ? 0 : corrected(t, g);
        work[3 * i + 2] = black ? 0 : corrected(t, b);
    }
    for (i32 done = 0; done < count; done += kPiece) {
        const i32 n = count - done < kPiece ? count - done : kPiece;
        wait_vretrace();
        // One index write serves the whole piece, because the DAC moves to the next entry after
        // three data writes.
        recomp_out8(0x3C8, static_cast<u32>(first + done));
        for (i32 k = 0; k < 3 * n; ++k) recomp_out8(0x3C9, work[3 * done + k]);
    }
}

void dac_set_color_gamma(i16 index, i16 red, i16 green, i16 blue) {
    FuncScope f(kDacSetColorGammaVa);
    recomp_out8(0x3C8, static_cast<u8>(index));
    // Tests the full 16-bit values, before the cut to six bits: a red of 64 is not black, yet it
    // reads entry 0 of the map.
    const bool black = red == 0 && green == 0 && blue == 0;
    const u32 t = table();
    recomp_out8(0x3C9, black ? 0 : corrected(t, static_cast<u8>(red)));
    recomp_out8(0x3C9, black ? 0 : corrected(t, static_cast<u8>(green)));
    recomp_out8(0x3C9, black ? 0 : corrected(t, static_cast<u8>(blue)));
}

MB_GUEST_ROUTINE(kPaletteSetGammaVa, palette_set_gamma, Watcom);
MB_GUEST_ROUTINE(kDacSetColorGammaVa, dac_set_color_gamma, Watcom);

}  // namespace views
