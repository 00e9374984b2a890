// The game palette's colour ranges and the palette files they come from: the maze's dungeon
// colours 64 to 255, the creature kinds' colours 1 to 63 in three slots, the scenery
// sub-palette, and the uploads of the palette to the DAC through the gamma tables.
#pragma once
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/memory_view.h"

namespace gfx {

// One colour passed by value: 6-bit red, green and blue in the low three bytes.
#pragma pack(push, 1)
struct PaletteColour {
    u8 red, green, blue, unused;
};
#pragma pack(pop)
MB_RECORD_SIZE(PaletteColour, 4);

// The three creature palette slots: 64 colours, then the kind they hold (-1 none).
constexpr u32 kCreatureSlots = 0x69B8C6;
constexpr u32 kCreatureSlotSize = 194;
constexpr u32 creature_slot_kind(u32 slot) {
    return kCreatureSlots + kCreatureSlotSize * slot + 192;
}
// The sub-palette's colours and the id they were read under (-1 none).
constexpr u32 kSubPaletteColours = kPaletteZoneData;
constexpr u32 kSubPaletteId = 0x69C3D8;

void palette_load_upper(u32 name);
void creature_palette_load(i16 kind);
void creature_palette_apply(i16 kind);
void subpalette_load(i16 id, u32 name);
void subpalette_apply();
void palette_fill_colour(PaletteColour colour);
void palette_set_all(u32 palette);

}  // namespace gfx
