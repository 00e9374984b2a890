// The guest's memory arenas: first-fit block lists over a guest address range, one for DOS
// (conventional) memory and one for extended memory that DPMI, DOS memory blocks and the host
// allocate from.
#pragma once
#include "runtime/types.h"

constexpr int kArenaBlocks = 4096;

struct dos32_arena {
    struct block {
        u32 start;
        u32 length;
    };
    block blocks[kArenaBlocks];  // sorted by start, no overlaps
    i32 count;
    u32 lower;  // first address of the range
    u32 upper;  // first address past it
};
static_assert(sizeof(dos32_arena) == 32780);

extern dos32_arena conv;  // 0x1000 to 0x9F000
extern dos32_arena heap;  // 0x1000000 to 0x5000000

// A new zero-filled block of size bytes rounded up to align (a size of 0 takes align bytes);
// 0 when no gap fits, the list is full, or the size does not fit the range at all.
u32 arena_alloc(dos32_arena& a, u32 size, u32 align);
// Frees the block that starts at start; other addresses are ignored.
void arena_free(dos32_arena& a, u32 start);
// Resizes the block at start, moving it when it cannot grow in place; the block's start, or 0
// (block unchanged) when no block starts there or there is no room.
u32 arena_resize(dos32_arena& a, u32 start, u32 size, u32 align);
// Resizes the block at start where it is; false (block unchanged) when it cannot.
bool arena_resize_in_place(dos32_arena& a, u32 start, u32 size, u32 align);
// Bytes of the range not taken by blocks.
u32 arena_free_bytes(const dos32_arena& a);
// True when the arena's list is well formed: count in range, blocks sorted inside the bounds.
bool arena_valid(const dos32_arena& a);

// The host's way to place data in guest memory: a 4 KiB-aligned block of the extended arena.
u32 dos32_heap_alloc(u32 size);
void dos32_heap_free(u32 start);
