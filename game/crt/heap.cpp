#include "game/crt/heap.h"

#include <cstring>

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
// Each block starts with a 4-byte header: its whole size (a multiple of 8) with bit 0 set while
// it is in use. A chunk ends with a zero header. The chunk list lives in the library's data.
constexpr u32 kChunkList = kDataBase + 0x0000;  // u32 count, then {base, size} pairs
constexpr u32 kMaxChunks = 64;
constexpr u32 kMinChunk = 1u << 20;
constexpr u32 kHeader = 4;
constexpr u32 kMaxRequest = 0x40000000;  // larger requests are refused before any rounding

u32 chunk_count() { return rd32(kChunkList); }
u32 chunk_base(u32 i) { return rd32(kChunkList + 4 + 8 * i); }

bool add_chunk(u32 need) {
    if (chunk_count() >= kMaxChunks) return false;
    u32 size = need + kHeader * 2 + 8;
    if (size < kMinChunk) size = kMinChunk;
    size = (size + 0xFFF) & ~0xFFFu;
    DosRegs r;
    r.eax = 0x0501;  // DPMI: allocate memory block, size in BX:CX
    r.ebx = size >> 16;
    r.ecx = size & 0xFFFF;
    if (!int_call(0x31, r)) return false;
    const u32 base = ((r.ebx & 0xFFFF) << 16) | (r.ecx & 0xFFFF);
    const u32 n = chunk_count();
    wr32(kChunkList + 4 + 8 * n, base);
    wr32(kChunkList + 8 + 8 * n, size);
    wr32(kChunkList, n + 1);
    // one free block over the whole chunk (8-byte aligned payloads), then the end marker
    const u32 first = ((base + kHeader + 7) & ~7u) - kHeader;
    const u32 end = base + size - kHeader;
    wr32(first, (end - first) & ~7u);
    wr32(first + ((end - first) & ~7u), 0);
    wr32(kChunkList + 8 + 8 * n, size);
    return true;
}

u32 first_block(u32 i) { return ((chunk_base(i) + kHeader + 7) & ~7u) - kHeader; }

u32 take(u32 size) {
    const u32 need = (size + kHeader + 7) & ~7u;
    for (u32 c = 0; c < chunk_count(); ++c) {
        for (u32 b = first_block(c);;) {
            u32 h = rd32(b);
            if (h == 0) break;
            if (!(h & 1)) {
                // join the free blocks that follow
                for (u32 nx = rd32(b + h); nx && !(nx & 1); nx = rd32(b + h)) h += nx;
                wr32(b, h);
                if (h >= need) {
                    if (h - need >= 16) {
                        wr32(b, need | 1);
                        wr32(b + need, h - need);
                    } else {
                        wr32(b, h | 1);
                    }
                    return b + kHeader;
                }
            }
            b += h & ~1u;
        }
    }
    return 0;
}
}  // namespace

u32 malloc(u32 size) {
    if (size == 0 || size > kMaxRequest) return 0;
    if (u32 p = take(size)) return p;
    if (!add_chunk(size)) return 0;
    return take(size);
}

void free(u32 block) {
    if (!block) return;
    const u32 h = rd32(block - kHeader);
    if (h & 1) wr32(block - kHeader, h & ~1u);
}

u32 calloc(u32 count, u32 size) {
    const u64 total = static_cast<u64>(count) * size;
    if (total > kMaxRequest) return 0;
    const u32 p = malloc(static_cast<u32>(total));
    if (p) std::memset(dos32_mem(p), 0, static_cast<u32>(total));
    return p;
}

u32 msize(u32 block) { return block ? (rd32(block - kHeader) & ~7u) - kHeader : 0; }

u32 realloc(u32 block, u32 size) {
    if (!block) return malloc(size);
    if (size == 0) {
        free(block);
        return 0;
    }
    const u32 have = msize(block);
    if (size <= have) return block;
    const u32 p = malloc(size);
    if (!p) return 0;
    std::memmove(dos32_mem(p), dos32_mem(block), have);
    free(block);
    return p;
}

void heap_reset() { wr32(kChunkList, 0); }

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(30), malloc, Watcom);
MB_GUEST_ROUTINE(routine_va(31), free, Watcom);
MB_GUEST_ROUTINE(routine_va(32), calloc, Watcom);
MB_GUEST_ROUTINE(routine_va(33), realloc, Watcom);

}  // namespace crt
