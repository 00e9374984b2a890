/*
 * Builds rows of 256 bytes that turn one palette colour into another. Row 0 is the plain row that
 * single draws alter, rows 1 to 39 darken evenly, rows 40 to 47 apply the gamma maps and rows 48
 * to 87 follow a light profile chosen by the maze. For each computed row, row_build copies the
 * palette into a temporary search table, scales each source colour and looks up its nearest match,
 * starting from the match kept by the previous build. The squares table and the shade table must
 * both be initialised before a rebuild.
 */
#include "game/graphics/shade_table.h"

#include "game/graphics/graphics_addresses.h"
#include "game/graphics/system_links.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GlobalArray;
using mb::guest::Watcom;

constexpr u32 kShadeData = kDataBase + 0x46000;
// Indexed by the difference plus 64, so differences from -64 to 63 fit: -3 reads entry 61, which
// holds 9. Scaled components must therefore stay within 0 to 63.
constexpr GlobalArray<i32, 128> colour_distance_squares{kShadeData};
// One hint per source colour, kept from one row build to the next. Neighbouring rows often give
// the same match, and then the full scan is not needed.
constexpr GlobalArray<u32, 256> nearest_colour_hints{kShadeData + 0x200};
constexpr Global<u32> hint_cursor{kShadeData + 0x600};   // address of the current hint
constexpr Global<u32> search_table{kShadeData + 0x604};  // the Temppaltable block
constexpr Global<i32> search_first{kShadeData + 0x608};
constexpr Global<i32> search_marker{kShadeData + 0x60C};  // the entry after the range
constexpr Global<u32> search_saved{kShadeData + 0x610};
constexpr GlobalArray<i16, 4> remap_range{kShadeData + 0x614};
constexpr Global<u32> gamma_tables{kShadeData + 0x61C};
constexpr Global<u32> shade_table_block{kShadeTableBlock};
constexpr Global<u32> shade_table_start{kShadeTablePtr};
constexpr Global<i16> current_maze{kCurrentMaze};

// Light profiles: brightness by distance step; only their ratios count.
constexpr i16 kEven[8] = {100, 98, 96, 94, 92, 90, 88, 82};
constexpr i16 kFar[3][8] = {
    {48, 44, 40, 37, 33, 30, 26, 23}, {20, 18, 15, 12, 10, 7, 5, 2}, {0, 0, 0, 0, 0, 0, 0, 0}};
// Takes r from 0 to 39; a larger r would index past kFar. Profiles 0 and 1 repeat the even steps
// in each group of eight, while the others have their own values from the second group on.
i16 profile_value(int profile, int r) {
    const int group = r / 8, j = r % 8;
    if (profile <= 1 || group == 0) {
        if (profile == 3 && group == 0) {
            constexpr i16 p3[8] = {100, 94, 88, 82, 76, 70, 64, 58};
            return p3[j];
        }
        if (profile == 4 && group == 0) {
            constexpr i16 p4[8] = {100, 92, 84, 76, 68, 60, 52, 44};
            return p4[j];
        }
        return kEven[j];
    }
    if (group == 1) {
        constexpr i16 near2[8] = {108, 97, 87, 79, 71, 65, 58, 54};
        constexpr i16 near4[8] = {100, 90, 80, 70, 60, 50, 40, 30};
        return profile == 4 ? near4[j] : near2[j];
    }
    return kFar[group - 2][j];
}
constexpr u8 kMazeProfile[23] = {0, 0, 0, 3, 2, 2, 2, 2, 2, 2, 0, 4,
                                 4, 2, 2, 0, 1, 1, 1, 1, 1, 1, 1};

constexpr u8 kPresets[7][13] = {
    {71, 71, 70, 70, 69, 69, 68, 68, 125, 67, 66, 65, 64},
    {79, 78, 77, 76, 76, 75, 75, 74, 74, 73, 73, 72, 64},
    {87, 86, 85, 84, 83, 83, 82, 82, 81, 80, 112, 88, 64},
    {119, 118, 95, 94, 93, 92, 91, 91, 90, 90, 89, 88, 64},
    {103, 102, 101, 101, 100, 100, 99, 99, 98, 97, 96, 104, 64},
    {119, 111, 110, 109, 109, 108, 108, 107, 107, 106, 105, 104, 64},
    {119, 118, 117, 116, 115, 114, 113, 113, 112, 90, 89, 88, 64},
};

struct Range {
    i32 source_first, source_last, search_first, search_last;
};
// Source colours are the row entries to be written, search colours the candidates for the match. A
// selector outside 1 to 4 uses the range last given to shade_remap_range_set.
Range range_of(i16 selector) {
    switch (selector) {
        case 1:
            return {1, 254, 1, 254};
        case 2:
            return {1, 63, 1, 254};
        case 3:
            return {64, 125, 64, 254};
        case 4:
            return {128, 254, 64, 254};
        default:
            return {remap_range[0], remap_range[1], remap_range[2], remap_range[3]};
    }
}

u32 row_at(i32 row) {
    return shade_table_start + 256 * static_cast<u32>(row);
}
u8 component(i32 colour, i32 k) {
    return rd8(kGamePalette + static_cast<u32>(3 * colour + k));
}
u32 entry_at(i32 e) {
    return search_table + 4 * static_cast<u32>(e);
}

i32 square(i32 d) {
    return colour_distance_squares[static_cast<u32>(d + 64)];
}
i32 distance(u32 entry, i32 r, i32 g, i32 b) {
    return square(rd8(entry) / 4 - r) + square(rd8(entry + 1) / 4 - g) +
           square(rd8(entry + 2) / 4 - b);
}

// One row for the selector: every source colour scaled by `scale` goes to its nearest colour.
template <typename Scale>
void row_build(i16 selector, i32 row, Scale scale) {
    const Range r = range_of(selector);
    search_palette_prepare(r.search_first, r.search_last, r.source_first, r.source_last);
    for (i32 x = r.source_first; x <= r.source_last; ++x) {
        i32 c[3];
        for (i32 k = 0; k < 3; ++k) c[k] = scale(component(x, k));
        const i32 y = palette_nearest_colour(c[0], c[1], c[2]);
        // Must follow the lookup for the same colour, once per colour and in order, because the
        // lookup reads the hint at the cursor and this call moves it on.
        search_hint_store(y);
        wr8(row_at(row) + static_cast<u32>(x), static_cast<u8>(y));
    }
    search_palette_free();
}

void shade_row_build_dark(i16 selector, i32 r) {
    // r = 10 keeps 30/40 of each component, so 40 becomes 30. r = 0 leaves the colours unscaled
    // and r = 40 would make them black.
    row_build(selector, r, [r](i32 v) { return v * (40 - r) / 40; });
}

void shade_row_build_profile(i16 selector, i32 r) {
    const i32 maze = current_maze;
    const int profile = (maze >= 0 && maze < 23) ? kMazeProfile[maze] : 0;
    const i32 num = profile_value(profile, r);
    // The divisor is the value at the first step of r's group of eight, so each group starts again
    // at full brightness. With profile 2 and r = 10 the ratio is 87/108, and a component of 40
    // becomes 32. The last group of profiles 2 to 4 is all zeros, hence the test for div == 0,
    // which gives black.
    const i32 div = profile_value(profile, r & ~7);
    row_build(selector, 48 + r, [num, div](i32 v) { return div == 0 ? 0 : v * num / div; });
}

void shade_row_build_gamma(i16 selector, i32 k) {
    const u32 table = gamma_tables;
    row_build(selector, 40 + k, [table, k](i32 v) {
        // k from 0 to 7 selects maps 8 down to 1, each 64 bytes long.
        return table ? rd8(table + 64 * static_cast<u32>(8 - k) + static_cast<u32>(v & 63)) : v;
    });
}

}  // namespace

void colour_distance_squares_init() {
    FuncScope scope(routine_va(100));
    for (i32 i = 0; i < 128; ++i)
        colour_distance_squares[static_cast<u32>(i)] = (i - 64) * (i - 64);
}

void shade_table_init() {
    FuncScope scope(routine_va(101));
    // 88 rows of 256 bytes plus 255 spare bytes, so that the start can be rounded up to a multiple
    // of 256 within the block.
    const u32 block = mem_alloc(22783, "Shade");
    shade_table_block = block;
    shade_table_start = (block + 255) & ~255u;
    // Entries that no rebuild writes (colours outside every source range) map to themselves, so
    // a draw through them does not depend on what the heap held before.
    for (u32 r = 0; r < 88; ++r)
        for (u32 c = 0; c < 256; ++c) wr8(row_at(static_cast<i32>(r)) + c, static_cast<u8>(c));
}

void shade_table_free() {
    FuncScope scope(routine_va(102));
    // Frees the address the allocator returned, not the rounded-up start of the rows.
    mem_free(shade_table_block);
}

void search_palette_prepare(i32 a, i32 b, i32 c, i32 d) {
    // Holds 256 entries of four bytes. The marker goes into entry b + 1, so b may be at most 254.
    search_table = mem_alloc(1024, "Temppaltable");
    for (i32 e = a; e <= b; ++e) {
        const u32 at = entry_at(e);
        wr8(at, static_cast<u8>(component(e, 0) * 4));
        wr8(at + 1, static_cast<u8>(component(e, 1) * 4));
        wr8(at + 2, static_cast<u8>(component(e, 2) * 4));
        wr8(at + 3, 0);
    }
    for (i32 s = c; s <= d; ++s) {
        // A hint from a search over another range could point to an entry not filled here, so it
        // falls back to the first candidate.
        const i32 hint = static_cast<i32>(nearest_colour_hints[static_cast<u32>(s)] & 0xFF);
        if (hint < a || hint > b) nearest_colour_hints[static_cast<u32>(s)] = static_cast<u32>(a);
    }
    search_first = a;
    search_marker = b + 1;
    hint_cursor = nearest_colour_hints.address() + 4 * static_cast<u32>(c);
}

void search_palette_free() {
    mem_free(search_table);
}

void search_hint_store(i32 colour) {
    wr32(hint_cursor, static_cast<u32>(colour));
    hint_cursor = hint_cursor + 4;
}

i32 palette_nearest_colour(i32 red, i32 green, i32 blue) {
    FuncScope scope(routine_va(103));
    // Puts the wanted colour itself into the entry after the range. The scan then needs no end
    // test, since it meets a distance of 0 there at the latest. The entry's old content goes back
    // before returning.
    const i32 marker = search_marker;
    const u32 marker_at = entry_at(marker);
    search_saved = rd32(marker_at);
    wr32(marker_at, static_cast<u32>(red * 4) | static_cast<u32>(green * 4) << 8 |
                        static_cast<u32>(blue * 4) << 16);
    i32 best = static_cast<i32>(rd32(hint_cursor) & 0xFF);
    i32 best_d = distance(entry_at(best), red, green, blue);
    // A squared distance of 3 or less is close enough to stop. For the wanted colour (10, 20, 30),
    // a hint of (11, 19, 30) gives 1 + 1 + 0 = 2 and is returned without a scan.
    if (best_d > 3) {
        for (i32 e = search_first;; ++e) {
            const u32 at = entry_at(e);
            const i32 dr = square(rd8(at) / 4 - red);
            // Adds one component at a time and drops the candidate once the partial sum exceeds
            // the best so far. Equal distances pass, so a later entry replaces an earlier one.
            if (dr > best_d) continue;
            const i32 drg = dr + square(rd8(at + 1) / 4 - green);
            if (drg > best_d) continue;
            const i32 d = drg + square(rd8(at + 2) / 4 - blue);
            if (d > best_d) continue;
            if (e == 126 || e == 127) continue;
            if (d > 0) {
                best = e;
                best_d = d;
                if (best_d <= 3) break;
            } else {
                // Reaching the marker means no exact match exists, so the best real entry stands.
                if (e != marker) best = e;
                break;
            }
        }
    }
    wr32(marker_at, search_saved);
    return best;
}

void shade_rows_rebuild(i16 selector) {
    FuncScope scope(routine_va(104));
    for (u32 c = 0; c < 256; ++c) {
        wr8(row_at(0) + c, static_cast<u8>(c));
        wr8(row_at(48) + c, static_cast<u8>(c));
    }
    for (i32 r = 1; r <= 39; ++r) {
        // For selector 2 the profile rows keep their earlier entries, apart from 0 and 255, which
        // are set below.
        if (selector != 2) shade_row_build_profile(selector, r);
        shade_row_build_dark(selector, r);
        // Written after the builds, so colours 0 and 255 map to themselves whatever the source
        // range covers.
        wr8(row_at(r), 0);
        wr8(row_at(48 + r), 0);
        wr8(row_at(r) + 255, 255);
        wr8(row_at(48 + r) + 255, 255);
    }
    for (i32 k = 0; k <= 7; ++k) shade_row_build_gamma(selector, k);
}

// The row number is also the darkness step: row 10 gets 30/40 brightness. The middle argument is
// ignored.
void shade_row_build(i16 selector, i16, i16 row) {
    FuncScope scope(0x4726A8);
    shade_row_build_dark(selector, row);
}

void shade_row_ramp(i16 level, i16 row) {
    FuncScope scope(0x4723F2);
    const u32 at = row_at(row);
    if (level > 16) return;
    for (u32 c = 64; c <= 125; ++c) {
        // Levels 1 to 7 fold all the colours into one band of eight: level 2 sends 77 to 72 + 5 =
        // 77 and 85 to 77 as well. Levels 8 to 15 step down within the colour's own band but not
        // below its start: at level 12, 77 becomes 74 and 73 becomes 72. Level 16 gives 64
        // throughout.
        u8 v;
        if (level == 0)
            v = static_cast<u8>(c);
        else if (level <= 7)
            v = static_cast<u8>(56 + 8 * level + (c % 8));
        else if (level <= 15)
            v = static_cast<u8>(
                std::max<i32>(static_cast<i32>(c) - (15 - level), static_cast<i32>(c & ~7u)));
        else
            v = 64;
        wr8(at + c, v);
    }
    // Level 0 restores colours 64 to 125 only and leaves entry 0 as it stands.
    if (level == 0) return;
    wr8(at, static_cast<u8>(level <= 7 ? 0 : level <= 15 ? 56 + level : 64));
}

// Resets just the selector's source colours and entry 0; the row's other entries keep their
// values.
void shade_row_identity(i16 row, i16 selector) {
    FuncScope scope(0x472622);
    const Range r = range_of(selector);
    for (i32 c = r.source_first; c <= r.source_last; ++c)
        wr8(row_at(row) + static_cast<u32>(c), static_cast<u8>(c));
    wr8(row_at(row), 0);
}

void shade_row_preset(i16 preset) {
    FuncScope scope(0x4726B1);
    // Numbers outside 1 to 7 change nothing. A valid one replaces entries 1 to 13 of row 0 and no
    // others.
    if (preset < 1 || preset > 7) return;
    for (u32 c = 1; c <= 13; ++c) wr8(row_at(0) + c, kPresets[preset - 1][c - 1]);
}

void shade_remap_range_set(i16 source_first, i16 source_last, i16 search_first_colour,
                           i16 search_last_colour) {
    remap_range[0] = source_first;
    remap_range[1] = source_last;
    remap_range[2] = search_first_colour;
    remap_range[3] = search_last_colour;
}

void shade_gamma_tables_set(u32 address) {
    // Just stores the address; rows 40 to 47 change at the next rebuild, which reads the maps from
    // there.
    gamma_tables = address;
}

MB_GUEST_ROUTINE(routine_va(100), colour_distance_squares_init, Watcom);
MB_GUEST_ROUTINE(routine_va(101), shade_table_init, Watcom);
MB_GUEST_ROUTINE(routine_va(102), shade_table_free, Watcom);
MB_GUEST_ROUTINE(routine_va(103), palette_nearest_colour, Watcom);
MB_GUEST_ROUTINE(routine_va(104), shade_rows_rebuild, Watcom);
MB_GUEST_ROUTINE(0x4726A8, shade_row_build, Watcom);
MB_GUEST_ROUTINE(0x4723F2, shade_row_ramp, Watcom);
MB_GUEST_ROUTINE(0x472622, shade_row_identity, Watcom);
MB_GUEST_ROUTINE(0x4726B1, shade_row_preset, Watcom);

}  // namespace gfx
