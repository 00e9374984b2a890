/*
 * Prepares scaled sprite draws by generating machine code for one row of pixels. blit_prepare
 * copies the draw's parameters into the single BlitState, blit_tables_build makes the maps between
 * source and destination positions, and column_programs_prepare emits the programs from both, so
 * they must run in that order. Each program comes with an entry table giving the code address of
 * every step, which lets a caller run a span by starting at one entry and placing a temporary
 * return at another. The buffers must be allocated first, since the state holds addresses inside
 * them.
 */
#include <algorithm>
#include <cstring>

#include "game/graphics/blit_state.h"
#include "game/graphics/blit_templates.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/system_links.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GuestPtr;
using mb::guest::Watcom;

constexpr Global<u32> g_spriter_mem{kSpriterMem};
constexpr Global<u32> g_scale_buffer{kScaleBuffer};
constexpr Global<u32> g_shade_table{kShadeTablePtr};

constexpr u32 kScaleBufferSize = 8063;
constexpr u32 kWorkMemorySize = 31692;
constexpr u32 kLongProgramSize = 5442;
constexpr u32 kPrimaryProgramSize = 16962;

// Rounds up to a multiple of 16: 33 becomes 48, and 32 stays 32.
constexpr u32 align16(u32 a) {
    return (a + 15) & ~15u;
}

i32 entry_at(u32 table, i32 i) {
    return static_cast<i32>(rd32(table + 4 * static_cast<u32>(i)));
}
void set_entry(u32 table, i32 i, i32 v) {
    wr32(table + 4 * static_cast<u32>(i), static_cast<u32>(v));
}

// Appends instruction forms to a code buffer; refuses anything past the buffer's end.
class Emitter {
   public:
    // The position never passes the end, so the unsigned subtraction in copy cannot wrap.
    Emitter(u32 code, u32 capacity) : at_(code), end_(code + capacity) {}
    u32 position() const { return at_; }
    bool overflowed() const { return overflow_; }

    void form(Form f) { copy(f); }
    void form8(Form f, i32 operand) {
        if (copy(f)) wr8(start_ + 2, static_cast<u8>(operand));
    }
    // Store2Long has a prefix byte before its opcode, which moves its operand from byte 2 to byte
    // 3.
    void form32(Form f, i32 operand) {
        if (copy(f)) wr32(start_ + (f == Form::Store2Long ? 3 : 2), static_cast<u32>(operand));
    }

   private:
    bool copy(Form f) {
        const u32 length = template_length(f);
        if (overflow_ || end_ - at_ < length) {
            // The flag stays set, so a shorter form cannot slip in after a refused one and leave a
            // program with a gap. Builders can therefore emit freely and check once at the end.
            overflow_ = true;
            return false;
        }
        std::memmove(dos32_mem(at_), dos32_mem(template_address(f)), length);
        start_ = at_;
        at_ += length;
        return true;
    }

    u32 at_, end_, start_ = 0;
    bool overflow_ = false;
};

void emit_load(Emitter& e, bool long_form, i32 column) {
    if (long_form)
        e.form32(Form::LoadLong, column);
    else
        e.form8(Form::LoadShort, column);
}

// The mask has to come before the remap, because it trims the source colour that the remap uses as
// its index. Its constant is already in the template, patched by blit_prepare_body.
void emit_mask_and_remap(Emitter& e, const BlitState* s) {
    if (s->mask_step_length == 3) e.form(Form::Mask);
    e.form(Form::Remap);
}

// A magnifying program: one step per source column, each writing its run of destination
// columns in R rows.
bool program_build_magnify(u32 code, u32 capacity, u32 entries, i32 rows_per_run) {
    const BlitState* s = blit_state();
    Emitter e(code, capacity);
    // Short loads take a signed 8-bit offset, which reaches 127 at most.
    const bool long_loads = s->columns > 127;
    const i32 columns = s->columns;
    i32 source = s->mirror ? columns - 1 : 0;
    const i32 step = s->mirror ? -1 : 1;
    for (i32 k = 0; k < columns; ++k) {
        set_entry(entries, k, static_cast<i32>(e.position()));
        emit_load(e, long_loads, source);
        emit_mask_and_remap(e, s);
        const i32 first = entry_at(s->column_start, k);
        // Reading entry k + 1 for the last column relies on the closing entry that
        // start_table_build stores, equal to the destination width.
        const i32 run = entry_at(s->column_start, k + 1) - first;
        // The widened colour must fill as many bytes as the largest store that follows; a run of 1
        // needs no widening.
        if (run >= 4)
            e.form(Form::Widen4);
        else if (run >= 2)
            e.form(Form::Widen2);
        // The run is split into stores of 1, 2 and 4 bytes: a run of 7 starting at 10 writes
        // column 10, then 11-12, then 13-16. Further rows repeat this one pitch lower, without
        // loading the colour again.
        for (i32 r = 0; r < rows_per_run; ++r) {
            i32 o = first + r * s->dest_pitch;
            if (run & 1) e.form32(Form::Store1Long, o++);
            if (run & 2) {
                e.form32(Form::Store2Long, o);
                o += 2;
            }
            for (i32 q = 0; q < run / 4; ++q, o += 4) e.form32(Form::Store4Long, o);
        }
        source += step;
    }
    // The closing entry addresses the return, so a span may end after the last step.
    set_entry(entries, columns, static_cast<i32>(e.position()));
    e.form(Form::Return);
    return !e.overflowed();
}

// A sampling program: one step per destination column, one row.
bool program_build_sampled(u32 code, u32 capacity, u32 entries) {
    const BlitState* s = blit_state();
    Emitter e(code, capacity);
    // One test covers loads and stores alike, because this builder is used when the destination is
    // no wider than the source.
    const bool short_forms = s->columns <= 127;
    const i32 width = s->dest_width;
    i32 p = s->mirror ? width - 1 : 0;
    const i32 step = s->mirror ? -1 : 1;
    for (i32 k = 0; k < width; ++k) {
        set_entry(entries, k, static_cast<i32>(e.position()));
        // Mirroring walks the map backwards while the stores still go left to right.
        emit_load(e, !short_forms, entry_at(s->column_map, p));
        emit_mask_and_remap(e, s);
        if (short_forms)
            e.form8(Form::Store1Short, k);
        else
            e.form32(Form::Store1Long, k);
        p += step;
    }
    set_entry(entries, width, static_cast<i32>(e.position()));
    e.form(Form::Return);
    return !e.overflowed();
}

// The start table of an axis from its map: each source position keeps its first destination
// position; source positions that no destination samples take the next sampled one's.
void start_table_build(u32 start, u32 map, i32 dest, i32 source, bool shrinking) {
    if (!shrinking) {
        // Runs downwards so that the lowest destination position is written last and stays.
        // Doubling 2 to 4 has the map 0, 0, 1, 1 and gives the starts 0, 2, 4.
        for (i32 j = dest - 1; j >= 0; --j) set_entry(start, entry_at(map, j), j);
    } else {
        for (i32 j = 0; j < dest; ++j) {
            const i32 from = entry_at(map, j);
            set_entry(start, from, j);
            // For the last j this reads the map's closing entry, the source size. Shrinking 4 to 2
            // has the map 0, 2, 4 and gives the starts 0, 1, 1, 2, 2.
            const i32 to = entry_at(map, j + 1);
            for (i32 s = from + 1; s < to; ++s) set_entry(start, s, j + 1);
        }
    }
    set_entry(start, source, dest);
}

void blit_prepare_body(u32 params) {
    FuncScope scope(0x418EA0);
    const SpriteDrawParams* p = GuestPtr<SpriteDrawParams>(params).operator->();
    BlitState* s = blit_state();
    s->pixels = p->pixels;
    s->dest = p->dest;
    s->source_width = p->source_width;
    s->dest_pitch = p->dest_pitch;
    s->clip_left = p->clip_left;
    s->clip_top = p->clip_top;
    s->dest_width = p->dest_width;
    s->shade_row = p->shade_row;
    s->mirror = p->mirror;
    s->colour_mask = p->colour_mask & 0xFF;
    s->row_skip = p->source_width - p->columns;
    // Zero and 255 both mean no mask; folding them into 255 lets the later tests check one value.
    if (s->colour_mask == 0) s->colour_mask = 255;
    if (s->colour_mask == 255) {
        s->mask_step_length = 0;
    } else {
        s->mask_step_length = 3;
        // Patches the shared template, so programs emitted after this carry the draw's mask. The
        // constant is baked into them, and a new mask needs a new build.
        wr8(kMaskTemplate + 2, static_cast<u8>(s->colour_mask));
    }
    // Must come before the one_to_one test, which requires a shade row.
    if (s->shade_row == 0) s->shade_row = g_shade_table;
    s->mode = static_cast<u8>((s->mirror != 0 ? 1 : 0) + (p->dest_width < p->columns ? 2 : 0));
    s->one_to_one =
        p->columns == p->dest_width && s->mirror == 0 && s->colour_mask == 255 && s->shade_row != 0;
    const i32 h = p->rows;
    const i32 H = p->dest_height;
    if (s->one_to_one == 1 || H <= h) {
        s->repeat_rows = 1;
        s->has_second_program = 0;
    } else {
        // The number of destination rows per source row, rounded up. For 10 rows, a height of 30
        // gives 3 exactly and needs one program; 25 also gives 3 but repeats 2 rows and adds the
        // one-row second program; 15 gives 2 and keeps 2 rows, with the second program available.
        // Above 7 the repeat is capped.
        const i32 k = (H + h - 1) / h;
        if (k > 7) {
            s->repeat_rows = 7;
            s->has_second_program = 1;
        } else if (k * h == H) {
            s->repeat_rows = k;
            s->has_second_program = 0;
        } else if (k == 2) {
            s->repeat_rows = 2;
            s->has_second_program = 1;
        } else {
            s->repeat_rows = k - 1;
            s->has_second_program = 1;
        }
    }
    s->columns = p->columns;
    s->rows = p->rows;
    s->dest_height = p->dest_height;
}

void blit_tables_build_body() {
    FuncScope scope(0x418750);
    BlitState* s = blit_state();
    s->column_map = s->column_map_store;
    s->column_start = s->column_start_store;
    s->row_start = s->row_start_store;
    // Equal sizes share the identity map, which serves both as map and as start table because
    // entry i holds i.
    if (s->dest_width == s->columns) {
        s->column_map = s->identity_map;
        s->column_start = s->identity_map;
    } else {
        scale_map_build(s->column_map_store, s->dest_width, s->columns);
        start_table_build(s->column_start_store, s->column_map_store, s->dest_width, s->columns,
                          s->dest_width < s->columns);
    }
    if (s->dest_height == s->rows) {
        s->row_map = s->identity_map;
        s->row_start = s->identity_map;
    } else {
        scale_map_build(s->row_map_store, s->dest_height, s->rows);
        // A start table for rows is built just for growing heights; when rows shrink, row_map
        // alone describes the axis for this draw.
        if (s->dest_height > s->rows)
            start_table_build(s->row_start_store, s->row_map_store, s->dest_height, s->rows, false);
        s->row_map = s->row_map_store;
    }
}

}  // namespace

MB_GUEST_HOOKED(0x418EA0, blit_prepare, blit_prepare_body, Watcom)
MB_GUEST_HOOKED(0x418750, blit_tables_build, blit_tables_build_body, Watcom)

void blit_prepare(u32 params) {
    blit_prepare_through(params);
}
void blit_tables_build() {
    blit_tables_build_through();
}

u32 shade_table() {
    return g_shade_table;
}
u32 spriter_mem() {
    return g_spriter_mem;
}
// Read from the template, so an end mark has the same byte as an emitted return.
u8 return_code() {
    return rd8(template_address(Form::Return));
}

// Reads the parameter block alone, so it can be asked before blit_prepare touches the state.
bool blit_exceeds_limits(u32 params) {
    const SpriteDrawParams* p = GuestPtr<SpriteDrawParams>(params).operator->();
    return p->dest_width > kMaxDestWidth || p->dest_height > kMaxDestHeight ||
           p->columns > kMaxColumns || p->rows > kMaxRows;
}

// Fills n + 1 entries: the source position sampled by each destination position, then m as the
// end.
void scale_map_build(u32 table, i32 n, i32 m) {
    FuncScope scope(routine_va(10));
    if (n <= 0) {
        set_entry(table, 0, m);
        return;
    }
    // Without the added 1, truncation would fall short of exact positions. For n = 6 and m = 4,
    // position 3 should sample 2: 3 * 43690 >> 16 gives 1, while 3 * 43691 >> 16 gives 2.
    const i32 step = static_cast<i32>((static_cast<i64>(m) * 65536) / n) + 1;
    for (i32 i = 0; i < n; ++i) {
        // The 16.16 step rounds up, so the last positions can land on m itself: keep every
        // sampled position inside the source.
        const i32 v = static_cast<i32>((static_cast<i64>(i) * step) >> 16);
        set_entry(table, i, std::min(v, m - 1));
    }
    set_entry(table, n, m);
}

// The three blocks, rounded to 16, take 1296 + 5456 + 1296 = 8048 bytes; up to 15 more for
// aligning the start give kScaleBufferSize.
void scaler_buffers_init() {
    FuncScope scope(routine_va(11));
    const u32 block = mem_alloc(kScaleBufferSize, "cnc_unit_scale_buffer");
    g_scale_buffer = block;
    BlitState* s = blit_state();
    u32 at = align16(block);
    s->identity_map = at;
    at = align16(at + 321 * 4);
    s->identity_program = at;
    at = align16(at + kLongProgramSize);
    s->identity_entries = at;
    scale_map_build(s->identity_map, 320, 320);
    // The builder reads its settings from the shared state, so a plain 320-column draw is set up
    // there. The shade row is not baked in; it arrives in a register at the call.
    s->mirror = 0;
    s->columns = 320;
    s->dest_width = 320;
    s->column_map = s->identity_map;
    s->mask_step_length = 0;
    program_build_sampled(s->identity_program, kLongProgramSize, s->identity_entries);
}

void scaler_buffers_free() {
    FuncScope scope(routine_va(12));
    if (g_scale_buffer == 0) return;
    mem_free(g_scale_buffer);
    g_scale_buffer = 0;
}

// Tables have one entry more than the limit they serve, for the closing entry: 641 for 640
// columns, 481 for 480 rows. The rounded blocks total 31648 bytes, and with 15 for alignment 31663
// fit in kWorkMemorySize. A changed limit must be carried through here.
void spriter_mem_alloc() {
    FuncScope scope(routine_va(13));
    const u32 block = mem_alloc(kWorkMemorySize, "cnc_spriter_mem");
    g_spriter_mem = block;
    BlitState* s = blit_state();
    u32 at = align16(block);
    s->column_start_store = at;
    at = align16(at + 641 * 4);
    s->column_map_store = at;
    at = align16(at + 321 * 4);
    s->row_start_store = at;
    at = align16(at + 481 * 4);
    s->row_map_store = at;
    at = align16(at + 201 * 4);
    s->primary_program = at;
    at = align16(at + kPrimaryProgramSize);
    s->second_program = at;
    at = align16(at + kLongProgramSize);
    s->primary_entries_store = at;
    at = align16(at + 321 * 4);
    s->second_entries_store = at;
}

void spriter_mem_free() {
    FuncScope scope(routine_va(14));
    mem_free(g_spriter_mem);
    g_spriter_mem = 0;
}

bool column_programs_prepare() {
    FuncScope scope(routine_va(15));
    BlitState* s = blit_state();
    s->primary_entries = s->primary_entries_store;
    s->second_entries = s->second_entries_store;
    if (s->one_to_one == 1) {
        s->primary_entries = s->identity_entries;
        // The identity program is 320 columns wide and shared between draws, so a narrower draw
        // cuts it with a return after dest_width steps. The saved byte must be put back before the
        // program serves a wider draw.
        const u32 at = static_cast<u32>(entry_at(s->identity_entries, s->dest_width));
        s->saved_identity_byte = rd8(at);
        wr8(at, return_code());
        return true;
    }
    if (s->dest_width > s->columns) {
        if (!program_build_magnify(s->primary_program, kPrimaryProgramSize, s->primary_entries,
                                   s->repeat_rows))
            return false;
        if (s->has_second_program == 1 &&
            !program_build_magnify(s->second_program, kLongProgramSize, s->second_entries, 1))
            return false;
        return true;
    }
    // A sampling program writes a single row, so the repeat counts chosen in blit_prepare_body do
    // not apply.
    s->has_second_program = 0;
    s->repeat_rows = 1;
    return program_build_sampled(s->primary_program, kPrimaryProgramSize, s->primary_entries);
}

// Turns the next n source columns of the row into a half-open range of program steps. It needs
// row_left from before those columns are deducted.
void span_entry_range(i32 n) {
    BlitState* s = blit_state();
    const i32 c = s->columns - s->row_left;
    switch (s->mode) {
        case 0:
            s->span_first = c;
            s->span_end = c + n;
            break;
        case 1:
            // Step k loads source column columns - 1 - k. With 10 columns, 7 left and n = 2, c is
            // 3 and the range is 5 to 7: steps 5 and 6 load columns 4 and 3.
            s->span_first = s->columns - c - n;
            s->span_end = s->columns - c;
            break;
        case 2:
            // Shrinking programs have one step per destination column, so the start table
            // translates. The range is empty when none of the n columns is sampled.
            s->span_first = entry_at(s->column_start, c);
            s->span_end = entry_at(s->column_start, c + n);
            break;
        default:
            s->span_first = s->dest_width - entry_at(s->column_start, c + n);
            s->span_end = s->dest_width - entry_at(s->column_start, c);
            break;
    }
    s->span_base = c;
}

// The byte must be saved before the return replaces it. Marks that are active together need
// different saved_at addresses, and each is undone with the same entries and end.
void program_mark_end(u32 entries, i32 end, u32 saved_at) {
    const u32 at = static_cast<u32>(entry_at(entries, end));
    wr8(saved_at, rd8(at));
    wr8(at, return_code());
}

void program_unmark_end(u32 entries, i32 end, u32 saved_at) {
    wr8(static_cast<u32>(entry_at(entries, end)), rd8(saved_at));
}

void program_call(u32 entries, i32 first, u32 source, u32 dest, u32 shade_row) {
    const u32 code = static_cast<u32>(entry_at(entries, first));
    // The load template puts the source byte in the low byte of EBX and the remap then reads
    // through EBX, so the shade row must start at a multiple of 256.
    g_esi = source;
    g_edi = dest;
    g_ebx = shade_row;
    g_edx = code;
    recomp_icall(code);
}

MB_GUEST_ROUTINE(routine_va(10), scale_map_build, Watcom);
MB_GUEST_ROUTINE(routine_va(11), scaler_buffers_init, Watcom);
MB_GUEST_ROUTINE(routine_va(12), scaler_buffers_free, Watcom);
MB_GUEST_ROUTINE(routine_va(13), spriter_mem_alloc, Watcom);
MB_GUEST_ROUTINE(routine_va(14), spriter_mem_free, Watcom);

}  // namespace gfx
