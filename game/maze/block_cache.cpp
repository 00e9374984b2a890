// The memory caches' named blocks, as far as the sound glue relies on them. Until the cache
// module lands they hold only the least behaviour: a block is made once per cache and name
// (zero-filled, from the guest heap) and found again by its name; nothing is evicted, so the
// lock flag is only kept.
#include <string>

#include "game/crt/strings.h"
#include "game/maze/maze.h"
#include "runtime/dos_heap.h"
#include "runtime/guest/routine.h"

namespace maze {
namespace {
constexpr u32 kBlockTable = 0x00ED0000;
constexpr u32 kBlocks = 64;
constexpr u32 kEntrySize = 48;
enum : u32 { kUsed = 0, kCache = 1, kLocked = 2, kData = 4, kSize = 8, kName = 12 };
constexpr u32 kNameBytes = 32;

u32 entry(u32 i) {
    return kBlockTable + i * kEntrySize;
}
u32 find(i32 id, crt::gstr name) {
    for (u32 i = 0; i < kBlocks; ++i) {
        const u32 e = entry(i);
        if (rd8(e + kUsed) && static_cast<i8>(rd8(e + kCache)) == static_cast<i8>(id) &&
            crt::stricmp(crt::gstr(e + kName), name) == 0)
            return e;
    }
    return 0;
}
}  // namespace

u32 cache_alloc(i32 id, u32 name, u32 size) {
    mb::guest::FuncScope f(kCacheAllocVa);
    if (const u32 e = find(id, crt::gstr(name))) return rd32(e + kData);
    for (u32 i = 0; i < kBlocks; ++i) {
        const u32 e = entry(i);
        if (rd8(e + kUsed)) continue;
        const u32 data = dos32_heap_alloc(size);
        if (!data) return 0;
        wr8(e + kUsed, 1);
        wr8(e + kCache, static_cast<u8>(id));
        wr8(e + kLocked, 0);
        wr32(e + kData, data);
        wr32(e + kSize, size);
        const std::string n = crt::to_host(crt::gstr(name)).substr(0, kNameBytes - 1);
        crt::from_host(crt::gstr(e + kName), n);
        return data;
    }
    return 0;
}

void cache_lock(i32 id, u32 name) {
    mb::guest::FuncScope f(kCacheLockVa);
    if (const u32 e = find(id, crt::gstr(name))) wr8(e + kLocked, 1);
}

void cache_unlock(i32 id, u32 name) {
    mb::guest::FuncScope f(kCacheUnlockVa);
    if (const u32 e = find(id, crt::gstr(name))) wr8(e + kLocked, 0);
}

bool cache_block_locked(i32 id, u32 name) {
    const u32 e = find(id, crt::gstr(name));
    return e && rd8(e + kLocked);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kCacheAllocVa, cache_alloc, Watcom);
MB_GUEST_ROUTINE(kCacheLockVa, cache_lock, Watcom);
MB_GUEST_ROUTINE(kCacheUnlockVa, cache_unlock, Watcom);

}  // namespace maze
