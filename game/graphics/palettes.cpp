/*
 * Moves colours from palette files to the DAC by way of the game palette. Creature colours and the
 * sub-palette are first read into a cache, and a separate apply step copies them into the game
 * palette, rebuilds the shade rows and uploads the changed range; palette_load_upper does this in
 * one go without a cache. The cached kind or id decides whether a file is read again. Creatures
 * and the sub-palette share colours 1 to 63, so the last apply wins there.
 */
#include "game/graphics/palettes.h"

#include <string>

#include "game/creatures/creature_kinds.h"
#include "game/crt/strings.h"
#include "game/graphics/compat.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/shade_table.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/neighbours.h"
#include "game/views/gamma.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

constexpr u32 kLoadUpperVa = 0x471B7E;
constexpr u32 kSubLoadVa = 0x471D23;
enum : u32 {
    kCreatureLoadVa = kRoutineBase + 16 * 160,
    kCreatureApplyVa = kRoutineBase + 16 * 161,
    kSubApplyVa = kRoutineBase + 16 * 162,
    kFillVa = kRoutineBase + 16 * 163,
    kSetAllVa = kRoutineBase + 16 * 164,
};

constexpr Global<i16> subpalette_id{kSubPaletteId};
constexpr Global<i16> current_maze{kCurrentMaze};
constexpr Global<i16> creature_files_plain{0x69C712};

u32 colour_at(u32 palette, i32 n) {
    return palette + 3 * static_cast<u32>(n);
}

// Reads `bytes` bytes from `offset` of a palette file into `to`; a short file fills less.
void file_read_part(u32 name, i32 offset, u32 to, u32 bytes) {
    const sys::GuestText mode("rb");
    const u32 h = sys::FOPEN(crt::gstr(name), mode.str());
    sys::FSEEK(h, offset, 0);
    sys::FREAD(to, 1, bytes, h);
    sys::FCLOSE(h);
}

// Both ends are included, so 64 and 255 make a count of 192.
void upload(i32 first, i32 last) {
    sys::ext::call_at<Watcom, void>(views::kPaletteSetGammaVa, colour_at(kGamePalette, first),
                                    static_cast<i16>(first), static_cast<i16>(last - first + 1));
}

void copy_colours(u32 from, i32 first, i32 last) {
    for (i32 n = first; n <= last; ++n)
        for (u32 k = 0; k < 3; ++k) wr8(colour_at(kGamePalette, n) + k, rd8(colour_at(from, n) + k));
}

// The kind's slot, or -1 for a kind outside the table or without a palette of its own.
i32 slot_of(i16 kind) {
    if (kind < 0 || kind >= static_cast<i16>(creatures::kCreatureKindCount)) return -1;
    const i16 s = static_cast<i16>(
        rd16(creatures::creature_kind(static_cast<u32>(kind)) + creatures::kKindPaletteSlot));
    return s >= 0 && s <= 2 ? s : -1;
}

u32 slot_colours(i32 s) {
    return kCreatureSlots + kCreatureSlotSize * static_cast<u32>(s);
}

}  // namespace

void palette_load_upper(u32 name) {
    FuncScope f(kLoadUpperVa);
    // The colours start 2 bytes into the file, so colour 64 is at 2 + 3 * 64 = 194, and 192
    // colours of 3 bytes make 576.
    file_read_part(name, 194, colour_at(kGamePalette, 64), 576);
    shade_rows_rebuild(3);
    shade_rows_rebuild(4);
    upload(64, 255);
}

void creature_palette_load(i16 kind) {
    FuncScope f(kCreatureLoadVa);
    const i32 s = slot_of(kind);
    if (s < 0) return;
    const u32 kind_word = creature_slot_kind(static_cast<u32>(s));
    // Nothing is read when the slot already holds this kind; otherwise the kind it held is
    // replaced.
    if (static_cast<i16>(rd16(kind_word)) == kind) return;
    std::string kind_name;
    const u32 record = creatures::creature_kind(static_cast<u32>(kind));
    // A name that fills all 8 characters needs no zero byte, so the count ends the loop as well.
    for (u32 i = 0; i < 8 && rd8(record + i) != 0; ++i)
        kind_name += static_cast<char>(rd8(record + i));
    const bool companion = kind >= 12 && kind <= 19;
    // The W files are used only in maze 3, and kinds 12 to 19 keep the plain name even there.
    const bool prefixed = current_maze == 3 && creature_files_plain == 0 && !companion;
    const sys::GuestText name(((prefixed ? "W" : "") + kind_name + ".PAL").c_str());
    wr16(kind_word, static_cast<u16>(kind));
    file_read_part(name.addr(), 2, slot_colours(s), 192);
}

void creature_palette_apply(i16 kind) {
    FuncScope f(kCreatureApplyVa);
    const i32 s = slot_of(kind);
    if (s < 0) return;
    // Slot 0 covers 1 to 63, slot 1 covers 1 to 31 and slot 2 covers 32 to 63, so slots 1 and 2
    // can show together while slot 0 replaces both. Colour 0 is left out in each case.
    const i32 first = s == 2 ? 32 : 1;
    const i32 last = s == 1 ? 31 : 63;
    if (static_cast<i16>(rd16(creature_slot_kind(static_cast<u32>(s)))) != kind)
        creature_palette_load(kind);
    copy_colours(slot_colours(s), first, last);
    shade_rows_rebuild(2);
    // The wait stands right before the upload, after the table work, so that the DAC changes begin
    // in the retrace and not in mid-picture.
    wait_vretrace();
    upload(first, last);
}

void subpalette_load(i16 id, u32 name) {
    FuncScope f(kSubLoadVa);
    // The id alone decides: another name under the same id is not read.
    if (id == subpalette_id) return;
    subpalette_id = id;
    file_read_part(name, 2, kSubPaletteColours, 192);
}

void subpalette_apply() {
    FuncScope f(kSubApplyVa);
    copy_colours(kSubPaletteColours, 1, 63);
    shade_rows_rebuild(2);
    wait_vretrace();
    upload(1, 63);
}

// Goes straight to the DAC routine and leaves the colours in kGamePalette unwritten, so a later
// upload of them can end the fill.
void palette_fill_colour(PaletteColour colour) {
    FuncScope f(kFillVa);
    for (i32 entry = 0; entry < 256; ++entry)
        sys::ext::call_at<Watcom, void>(views::kDacSetColorGammaVa, static_cast<i16>(entry),
                                        static_cast<i16>(colour.red), static_cast<i16>(colour.green),
                                        static_cast<i16>(colour.blue));
}

void palette_set_all(u32 palette) {
    FuncScope f(kSetAllVa);
    sys::ext::call_at<Watcom, void>(views::kPaletteSetGammaVa, palette, i16{0}, i16{256});
}

MB_GUEST_ROUTINE(kLoadUpperVa, palette_load_upper, Watcom);
MB_GUEST_ROUTINE(kCreatureLoadVa, creature_palette_load, Watcom);
MB_GUEST_ROUTINE(kCreatureApplyVa, creature_palette_apply, Watcom);
MB_GUEST_ROUTINE(kSubLoadVa, subpalette_load, Watcom);
MB_GUEST_ROUTINE(kSubApplyVa, subpalette_apply, Watcom);
MB_GUEST_ROUTINE(kFillVa, palette_fill_colour, Watcom);
MB_GUEST_ROUTINE(kSetAllVa, palette_set_all, Watcom);

}  // namespace gfx
