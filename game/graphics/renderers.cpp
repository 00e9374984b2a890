/*
 * Draws scaled and clipped blocks of pixels: run-length sprites, sprites that only shade what lies
 * beneath them, and plain images. A draw first turns down unusable sizes, then sets up the shared
 * BlitState, makes sure of work memory, builds the scaling tables and, except when shading,
 * prepares the column programs. The sprite stream is read forward only, so its rows and spans are
 * taken strictly in order: stream_start, then stream_next_span and stream_consume in turns, then a
 * skip to the next row.
 */
#include "game/graphics/renderers.h"

#include <algorithm>

#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GuestPtr;
using mb::guest::Watcom;

constexpr Global<i32> g_remap_offset{kRemapOffset};

i32 entry_at(u32 table, i32 i) {
    return static_cast<i32>(rd32(table + 4 * static_cast<u32>(i)));
}

const SpriteDrawParams* params_of(u32 params) {
    return GuestPtr<SpriteDrawParams>(params).operator->();
}

// Nothing is drawn for an empty block, nor for one beyond the work tables.
bool refused(u32 params) {
    // The draws ask this before they prepare or allocate, so a refused one can return at once with
    // nothing to undo.
    const SpriteDrawParams* p = params_of(params);
    return p->columns <= 0 || p->rows <= 0 || p->dest_width <= 0 || p->dest_height <= 0 ||
           blit_exceeds_limits(params);
}

// Takes the work memory for this draw when none is held; true when it must be given back.
bool work_memory_take() {
    // Work memory may already be held from outside the draw; false then tells the draw to leave it
    // in place at the end.
    if (spriter_mem() != 0) return false;
    spriter_mem_alloc();
    return true;
}

// Reads the next control byte when the current run is used up.
void run_refill(BlitState* s) {
    if (s->run_left != 0) return;
    const u8 c = rd8(s->stream_pos);
    s->stream_pos += 1;
    // The low seven bits are the run's length in pixels and the top bit marks it transparent: 0x05
    // is followed by 5 pixel bytes, while 0x85 stands for 5 transparent pixels and has no bytes of
    // its own.
    s->control = c;
    s->run_left = c & 0x7F;
}

bool literal(const BlitState* s) {
    return (s->control & 0x80) == 0;
}

// The count is in pixels, not stream bytes. Skipping 6 over the runs 0x83 and 0x05 passes 3
// transparent pixels and then 3 pixel bytes, and leaves run_left at 2 for the next reader.
void stream_skip(i32 k) {
    BlitState* s = blit_state();
    while (k > 0) {
        run_refill(s);
        const i32 m = std::min(k, s->run_left);
        if (m <= 0) return;  // a run of length 0 would never end the skip
        if (literal(s)) s->stream_pos += static_cast<u32>(m);
        s->run_left -= m;
        k -= m;
    }
}

// Passes over transparent runs and returns the length of the opaque piece now at stream_pos, cut
// at the end of the drawn columns; 0 ends the row. The piece is not consumed, so the caller must
// call stream_consume before asking again, or it gets the same piece.
i32 stream_next_span() {
    BlitState* s = blit_state();
    while (s->row_left > 0) {
        run_refill(s);
        const i32 m = std::min(s->row_left, s->run_left);
        if (m <= 0) return 0;
        if (literal(s)) return m;
        s->run_left -= m;
        s->row_left -= m;
    }
    return 0;
}

void stream_consume(i32 n) {
    BlitState* s = blit_state();
    s->stream_pos += static_cast<u32>(n);
    s->run_left -= n;
    s->row_left -= n;
}

// The skip from the end of destination row j's source row to the next sampled one.
void skip_to_next_sampled_row(i32 j) {
    const BlitState* s = blit_state();
    // If the map goes from source row 2 to 5, two whole rows lie between; row_skip adds the
    // undrawn pixels from the right edge of one drawn row to the left edge of the next. The map
    // has to rise at each step, so this serves only draws no taller than their source.
    const i32 gap = entry_at(s->row_map, j + 1) - entry_at(s->row_map, j) - 1;
    stream_skip(gap * s->source_width + s->row_skip);
}

// The span rule of the four row loops, written out per mode so the mode is tested once a draw.
template <int Mode>
void span_entries(BlitState* s, i32 c, i32 n) {
    if constexpr (Mode == 0) {
        s->span_first = c;
        s->span_end = c + n;
    } else if constexpr (Mode == 1) {
        // Mirroring counts from the right: with 10 columns, c = 2 and n = 3 give entries 5 to 8,
        // the end not included.
        s->span_first = s->columns - c - n;
        s->span_end = s->columns - c;
    } else if constexpr (Mode == 2) {
        s->span_first = entry_at(s->column_start, c);
        s->span_end = entry_at(s->column_start, c + n);
    } else {
        s->span_first = s->dest_width - entry_at(s->column_start, c + n);
        s->span_end = s->dest_width - entry_at(s->column_start, c);
    }
    s->span_base = c;
}

// One destination row per sampled source row.
template <int Mode>
void render_rows(u32 va) {
    FuncScope scope(va);
    BlitState* s = blit_state();
    for (i32 j = 0;; ++j) {
        const u32 row = s->dest + static_cast<u32>(j * s->dest_pitch);
        s->row_left = s->columns;
        for (i32 n = stream_next_span(); n > 0; n = stream_next_span()) {
            span_entries<Mode>(s, s->columns - s->row_left, n);
            // Shrinking can leave a span without any destination column; it is not drawn, but its
            // bytes must still be consumed.
            if (s->span_first < s->span_end) {
                // The mark limits the call to this span and has to come off again, since the next
                // span uses the same program with another end.
                program_mark_end(s->primary_entries, s->span_end, kSavedPrimaryByte);
                program_call(s->primary_entries, s->span_first,
                             s->stream_pos - static_cast<u32>(s->span_base), row, s->shade_row);
                program_unmark_end(s->primary_entries, s->span_end, kSavedPrimaryByte);
            }
            stream_consume(n);
        }
        if (j + 1 >= s->dest_height) return;
        skip_to_next_sampled_row(j);
    }
}

void render_rows_plain() {
    render_rows<0>(routine_va(20));
}
void render_rows_mirrored() {
    render_rows<1>(routine_va(21));
}
void render_rows_shrunk() {
    render_rows<2>(routine_va(22));
}
void render_rows_shrunk_mirrored() {
    render_rows<3>(routine_va(23));
}

// Each source row walked once, each span written into all the rows it covers.
void render_rows_magnified() {
    FuncScope scope(routine_va(24));
    BlitState* s = blit_state();
    u32 row = s->dest;
    for (i32 r = 0;; ++r) {
        const i32 count = entry_at(s->row_start, r + 1) - entry_at(s->row_start, r);
        s->row_left = s->columns;
        for (i32 n = stream_next_span(); n > 0; n = stream_next_span()) {
            span_entry_range(n);
            program_mark_end(s->primary_entries, s->span_end, kSavedPrimaryByte);
            if (s->has_second_program == 1)
                program_mark_end(s->second_entries, s->span_end, kSavedSecondByte);
            // Moved back by span_base columns, so that adding a source column number gives that
            // column's byte in the stream.
            const u32 source = s->stream_pos - static_cast<u32>(s->span_base);
            u32 at = row;
            for (i32 left = count; left > 0;) {
                // A primary call covers repeat_rows rows and a second-program call covers one: 7
                // rows with repeat_rows at 3 take two primary calls and one second call.
                if (left >= s->repeat_rows) {
                    program_call(s->primary_entries, s->span_first, source, at, s->shade_row);
                    at += static_cast<u32>(s->repeat_rows * s->dest_pitch);
                    left -= s->repeat_rows;
                } else {
                    program_call(s->second_entries, s->span_first, source, at, s->shade_row);
                    at += static_cast<u32>(s->dest_pitch);
                    left -= 1;
                }
            }
            if (s->has_second_program == 1)
                program_unmark_end(s->second_entries, s->span_end, kSavedSecondByte);
            program_unmark_end(s->primary_entries, s->span_end, kSavedPrimaryByte);
            stream_consume(n);
        }
        if (r + 1 >= s->rows) return;
        stream_skip(s->row_skip);
        row += static_cast<u32>(count * s->dest_pitch);
    }
}

void stream_start() {
    BlitState* s = blit_state();
    s->stream_pos = s->pixels;
    // An empty run makes the first read fetch a control byte.
    s->run_left = 0;
    // The stream has no row index, so the clipped part is walked over: clip_top 2, source width 50
    // and clip_left 4 skip 104 pixels.
    stream_skip(s->clip_top * s->source_width + s->clip_left);
}

void identity_end_restore() {
    BlitState* s = blit_state();
    // Leaves the identity program without its end mark for later draws; the callers do this even
    // when column_programs_prepare returned false.
    if (s->one_to_one == 1)
        program_unmark_end(s->identity_entries, s->dest_width, kSavedIdentityByte);
}

void sprite_render_body(u32 params) {
    FuncScope scope(0x419DB0);
    if (refused(params)) return;
    blit_prepare(params);
    const bool free_after = work_memory_take();
    blit_tables_build();
    if (column_programs_prepare()) {
        stream_start();
        const BlitState* s = blit_state();
        // A taller draw repeats source rows; at equal or smaller height a source row is used at
        // most once.
        if (s->dest_height > s->rows) {
            render_rows_magnified();
        } else {
            switch (s->mode) {
                case 0:
                    render_rows_plain();
                    break;
                case 1:
                    render_rows_mirrored();
                    break;
                case 2:
                    render_rows_shrunk();
                    break;
                default:
                    render_rows_shrunk_mirrored();
                    break;
            }
        }
    }
    identity_end_restore();
    if (free_after) spriter_mem_free();
}

// Remaps the destination under one span of opaque pixels, row address a, source column c.
void span_remap(u32 a, i32 c, i32 n) {
    const BlitState* s = blit_state();
    const u32 table = shade_table();
    const i32 last = entry_at(s->column_start, c + n);
    for (i32 d = entry_at(s->column_start, c); d < last; ++d) {
        // stream_pos stands at source column c, so c is taken off the column that the map gives
        // for d.
        const i32 v =
            rd8(s->stream_pos + static_cast<u32>(entry_at(s->column_map, d) - c)) & s->colour_mask;
        // Values below 40 and those from 40 up have separate caps, so a positive offset cannot
        // carry the lower group into the upper: with offset 3, 38 becomes 39 and 45 becomes 47.
        const i32 index = v >= 40 ? std::min(v + s->remap_offset_high, 47)
                                  : std::min(v + s->remap_offset_low, 39);
        const u32 at = a + static_cast<u32>(d);
        wr8(at, rd8(table + 256 * static_cast<u32>(index) + rd8(at)));
    }
}

void sprite_render_remap_body(u32 params) {
    FuncScope scope(routine_va(25));
    if (refused(params)) return;
    blit_prepare(params);
    const bool free_after = work_memory_take();
    blit_tables_build();
    BlitState* s = blit_state();
    s->remap_offset_high = g_remap_offset;
    s->remap_offset_low = g_remap_offset;
    stream_start();
    u32 row = s->dest;
    if (s->rows < s->dest_height) {
        for (i32 r = 0;; ++r) {
            const i32 count = entry_at(s->row_start, r + 1) - entry_at(s->row_start, r);
            s->row_left = s->columns;
            for (i32 n = stream_next_span(); n > 0; n = stream_next_span()) {
                const i32 c = s->columns - s->row_left;
                // The span is remapped in all the rows it covers now, because the stream does not
                // come back to it.
                for (i32 k = 0; k < count; ++k)
                    span_remap(row + static_cast<u32>(k * s->dest_pitch), c, n);
                stream_consume(n);
            }
            if (r + 1 >= s->rows) break;
            stream_skip(s->row_skip);
            row += static_cast<u32>(count * s->dest_pitch);
        }
    } else {
        for (i32 j = 0;; ++j) {
            s->row_left = s->columns;
            for (i32 n = stream_next_span(); n > 0; n = stream_next_span()) {
                span_remap(row, s->columns - s->row_left, n);
                stream_consume(n);
            }
            if (j + 1 >= s->dest_height) break;
            skip_to_next_sampled_row(j);
            row += static_cast<u32>(s->dest_pitch);
        }
    }
    // No column programs are prepared on this path, so there is no identity mark to take off.
    if (free_after) spriter_mem_free();
}

void image_render_body(u32 params) {
    FuncScope scope(routine_va(26));
    if (refused(params)) return;
    blit_prepare(params);
    const bool free_after = work_memory_take();
    blit_tables_build();
    if (column_programs_prepare()) {
        const BlitState* s = blit_state();
        // Image pixels are stored without runs, so a row can be addressed directly: clip_top 2, r
        // = 3, source width 50 and clip_left 4 give offset 254.
        auto source_row = [s](i32 r) {
            return s->pixels + static_cast<u32>((s->clip_top + r) * s->source_width + s->clip_left);
        };
        if (s->dest_height > s->rows) {
            u32 at = s->dest;
            for (i32 r = 0; r < s->rows; ++r) {
                i32 count = entry_at(s->row_start, r + 1) - entry_at(s->row_start, r);
                while (count > 0) {
                    if (count >= s->repeat_rows) {
                        // The call starts at entry 0 and needs no span mark, since an image is not
                        // broken up by transparent runs.
                        program_call(s->primary_entries, 0, source_row(r), at, s->shade_row);
                        at += static_cast<u32>(s->repeat_rows * s->dest_pitch);
                        count -= s->repeat_rows;
                    } else {
                        program_call(s->second_entries, 0, source_row(r), at, s->shade_row);
                        at += static_cast<u32>(s->dest_pitch);
                        count -= 1;
                    }
                }
            }
        } else {
            for (i32 j = 0; j < s->dest_height; ++j)
                program_call(s->primary_entries, 0, source_row(entry_at(s->row_map, j)),
                             s->dest + static_cast<u32>(j * s->dest_pitch), s->shade_row);
        }
    }
    identity_end_restore();
    if (free_after) spriter_mem_free();
}

}  // namespace

MB_GUEST_HOOKED(0x419DB0, sprite_render, sprite_render_body, Watcom)

void sprite_render(u32 params) {
    sprite_render_through(params);
}

void sprite_render_remap(u32 params) {
    sprite_render_remap_body(params);
}
void image_render(u32 params) {
    image_render_body(params);
}

MB_GUEST_ROUTINE(routine_va(25), sprite_render_remap_body, Watcom);
MB_GUEST_ROUTINE(routine_va(26), image_render_body, Watcom);

}  // namespace gfx
