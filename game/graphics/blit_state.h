// The scaled drawer's parameter block and working state, and the set-up that every scaled draw
// runs first: the scaling tables and the column programs emitted into the work memory.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

#pragma pack(push, 1)
struct SpriteDrawParams {
    u32 pixels;  // run-length stream, or plain pixels for the image renderer
    u32 dest;    // destination byte at the rectangle's top-left corner
    i32 source_width;
    i32 dest_pitch;
    i32 clip_left;
    i32 clip_top;
    i32 columns;
    i32 rows;
    i32 dest_width;
    i32 dest_height;
    u32 shade_row;  // 0: the shade table's first row
    i32 mirror;
    i32 colour_mask;  // low 8 bits; 0 and 255 mean none
};

struct BlitState {
    i32 remap_offset_high;
    i32 remap_offset_low;
    i32 row_left;
    u32 stream_pos;
    u32 shade_row;
    i32 colour_mask;
    i32 span_base;
    i32 mirror;
    i32 rows;
    i32 source_width;
    i32 clip_left;
    i32 clip_top;
    i32 columns;
    i32 dest_pitch;
    i32 row_skip;
    i32 dest_height;
    i32 span_first;
    i32 span_end;
    i32 has_second_program;
    i32 repeat_rows;
    i32 dest_width;
    i32 run_left;
    u32 primary_entries_store;
    u32 second_entries_store;
    u32 column_start;
    u32 row_start;
    u32 pixels;
    u32 column_map;
    u32 row_map;
    u32 identity_map;
    i32 one_to_one;
    u32 column_start_store;
    u32 dest;
    u32 row_start_store;
    u32 identity_entries;
    u32 identity_program;
    u32 column_map_store;
    u32 row_map_store;
    u32 second_program;
    u32 second_entries;
    u32 primary_entries;
    u32 primary_program;
    i32 mask_step_length;
    u8 control;
    u8 mode;  // bit 0 mirrored, bit 1 shrinking columns
    u8 saved_identity_byte;
    u8 saved_second_byte;
    u8 saved_primary_byte;
};
#pragma pack(pop)
MB_RECORD_SIZE(SpriteDrawParams, 52);
MB_FIELD_AT(SpriteDrawParams, shade_row, 0x28);
MB_FIELD_AT(SpriteDrawParams, colour_mask, 0x30);
MB_RECORD_SIZE(BlitState, 177);
MB_FIELD_AT(BlitState, source_width, 0x24);
MB_FIELD_AT(BlitState, clip_left, 0x28);
MB_FIELD_AT(BlitState, clip_top, 0x2C);

// The single working state of the drawer.
inline BlitState* blit_state() {
    return mb::guest::GuestPtr<BlitState>(0x60A0E4).operator->();
}

// Limits of the work tables and code buffers.
constexpr i32 kMaxDestWidth = 320;
constexpr i32 kMaxDestHeight = 200;
constexpr i32 kMaxColumns = 640;
constexpr i32 kMaxRows = 480;

// True when the block asks for more than the work tables and code buffers hold.
bool blit_exceeds_limits(u32 params);

void scaler_buffers_init();
void scaler_buffers_free();
void spriter_mem_alloc();
void spriter_mem_free();
u32 spriter_mem();

// Entered through the drawing hooks.
void blit_prepare(u32 params);
void blit_tables_build();

// Builds the programs of the prepared draw; false when the code would not fit its buffer.
bool column_programs_prepare();
void span_entry_range(i32 n);
void scale_map_build(u32 table, i32 n, i32 m);

// The shade table's address (its first row).
u32 shade_table();

// Guest addresses of the saved-byte fields that the end marks use.
constexpr u32 kSavedIdentityByte = 0x60A0E4 + 174;
constexpr u32 kSavedSecondByte = 0x60A0E4 + 175;
constexpr u32 kSavedPrimaryByte = 0x60A0E4 + 176;

// Writes the return at entries[end], keeping the replaced byte at saved_at.
void program_mark_end(u32 entries, i32 end, u32 saved_at);
// Puts the byte kept at saved_at back at entries[end].
void program_unmark_end(u32 entries, i32 end, u32 saved_at);
// Calls the code at entries[first] with the source base, destination base and shade row.
void program_call(u32 entries, i32 first, u32 source, u32 dest, u32 shade_row);

// The first byte of the return form (what an end mark writes).
u8 return_code();

}  // namespace gfx
