// The 50 creature kind records, as far as the palette code reads them: the kind's name and its
// creature palette slot.
#pragma once
#include "runtime/guest/memory_view.h"

namespace creatures {

constexpr u32 kCreatureKinds = 0x4F0E26;
constexpr u32 kCreatureKindSize = 82;
constexpr u32 kCreatureKindCount = 50;
constexpr u32 kKindPaletteSlot = 0x23;  // signed 16-bit: 0, 1, 2, or -1 for no palette

constexpr u32 creature_kind(u32 kind) {
    return kCreatureKinds + kCreatureKindSize * kind;
}

}  // namespace creatures
