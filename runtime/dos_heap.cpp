/*
 * Hands out guest memory from two address ranges, each described by a sorted block list kept in
 * host memory rather than in the guest's. Allocation rounds the size up, takes the lowest gap that
 * fits, enters the block there and clears its bytes; freeing only removes the entry. Resizing
 * first tries to stay in place and otherwise allocates, copies and frees. Both ranges start above
 * address 0, which lets 0 mean failure. The lists are registered with the snapshot as whole
 * structures.
 */
#include "runtime/dos_heap.h"

#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/snapshot.h"

dos32_arena conv{{}, 0, 0x1000, 0x9F000};
dos32_arena heap{{}, 0, 0x1000000, 0x5000000};

namespace {
const dos32::SnapshotBlock heap_blocks[] = {
    {"dos.heap", &heap, sizeof heap},
    {"dos.conv", &conv, sizeof conv},
};
const dos32::SnapshotRegistration heap_reg{heap_blocks};

// size rounded up to a multiple of align, in 64 bits so that sizes near 4 GiB cannot wrap.
u64 round_up(u32 size, u32 align) {
    // 5000 bytes at an align of 4096 become 8192; a size of 0 stays 0, which arena_alloc handles
    // apart.
    return (u64{size} + align - 1) / align * align;
}

// Only the exact start address finds a block; an address inside one gives -1.
int find_block(const dos32_arena& a, u32 start) {
    for (int i = 0; i < a.count; ++i)
        if (a.blocks[i].start == start) return i;
    return -1;
}

u64 block_end(const dos32_arena::block& b) {
    return u64{b.start} + b.length;
}

// First fit of length bytes at align; the index the block goes in and its address, or false.
bool first_fit(const dos32_arena& a, u64 length, u32 align, int& index, u32& at) {
    u64 candidate = a.lower;
    // The extra round with i equal to count tries the space between the last block and the upper
    // bound.
    for (int i = 0; i <= a.count; ++i) {
        candidate = (candidate + align - 1) / align * align;
        const u64 next = i < a.count ? a.blocks[i].start : a.upper;
        // Aligning can push candidate past the next block, so the order is tested first; otherwise
        // the unsigned difference would wrap to a huge gap.
        if (next >= candidate && next - candidate >= length) {
            index = i;
            at = static_cast<u32>(candidate);
            return true;
        }
        if (i < a.count) candidate = block_end(a.blocks[i]);
    }
    return false;
}

u32 insert(dos32_arena& a, u64 length, u32 align) {
    // Also ensures that length fits the 32-bit field it is stored in below.
    if (length > u64{a.upper} - a.lower) return 0;
    int index;
    u32 at;
    if (!first_fit(a, length, align, index, at) || a.count >= kArenaBlocks) return 0;
    // Opens a slot at the gap's index, which keeps the list sorted; the count test above
    // guarantees room for the shifted entries.
    std::memmove(&a.blocks[index + 1], &a.blocks[index],
                 sizeof(dos32_arena::block) * static_cast<std::size_t>(a.count - index));
    a.blocks[index] = {at, static_cast<u32>(length)};
    ++a.count;
    std::memset(dos32_mem(at), 0, static_cast<std::size_t>(length));
    return at;
}
}  // namespace

u32 arena_alloc(dos32_arena& a, u32 size, u32 align) {
    const u64 length = size ? round_up(size, align) : align;
    return insert(a, length, align);
}

void arena_free(dos32_arena& a, u32 start) {
    const int i = find_block(a, start);
    if (i < 0) return;
    // Closes the hole in the list; the guest bytes of the freed block stay as they are until an
    // allocation clears them.
    std::memmove(&a.blocks[i], &a.blocks[i + 1],
                 sizeof(dos32_arena::block) * static_cast<std::size_t>(a.count - i - 1));
    --a.count;
}

bool arena_resize_in_place(dos32_arena& a, u32 start, u32 size, u32 align) {
    const int i = find_block(a, start);
    if (i < 0) return false;
    const u64 length = round_up(size, align);
    const u64 limit = i + 1 < a.count ? a.blocks[i + 1].start : a.upper;
    if (u64{start} + length > limit) return false;
    dos32_arena::block& b = a.blocks[i];
    // Only the bytes gained are cleared; the old contents stay.
    if (length > b.length)
        std::memset(dos32_mem(start + b.length), 0, static_cast<std::size_t>(length - b.length));
    b.length = static_cast<u32>(length);
    return true;
}

u32 arena_resize(dos32_arena& a, u32 start, u32 size, u32 align) {
    const int i = find_block(a, start);
    if (i < 0) return 0;
    if (arena_resize_in_place(a, start, size, align)) return start;
    const u64 length = size ? round_up(size, align) : align;
    const u32 old_length = a.blocks[i].length;
    // The old block is still listed here, so the new one cannot overlap it and a failure leaves it
    // intact. The insertion may shift the entries, so index i is not used after this; old_length
    // was read before and arena_free looks the block up again.
    const u32 moved = insert(a, length, align);
    if (!moved) return 0;
    std::memmove(dos32_mem(moved), dos32_mem(start), old_length);
    arena_free(a, start);
    return moved;
}

// The sum of all gaps, so a single request of this size can still fail when the space is split or
// the list is full.
u32 arena_free_bytes(const dos32_arena& a) {
    u64 used = 0;
    for (int i = 0; i < a.count; ++i) used += a.blocks[i].length;
    const u64 total = u64{a.upper} - a.lower;
    return used >= total ? 0 : static_cast<u32>(total - used);
}

bool arena_valid(const dos32_arena& a) {
    // The count is checked first because the loop indexes with it. Blocks that touch are accepted.
    if (a.count < 0 || a.count > kArenaBlocks || a.lower > a.upper) return false;
    u64 end = a.lower;
    for (int i = 0; i < a.count; ++i) {
        if (a.blocks[i].start < end || block_end(a.blocks[i]) > a.upper) return false;
        end = block_end(a.blocks[i]);
    }
    return true;
}

u32 dos32_heap_alloc(u32 size) {
    return arena_alloc(heap, size, 4096);
}
void dos32_heap_free(u32 start) {
    arena_free(heap, start);
}
