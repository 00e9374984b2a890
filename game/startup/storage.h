// Storage handles and sprite-group files: the five-byte handles by which guest code refers to
// loaded graphics, the loader of a whole sprite group and the lookups of cached sprites.
#pragma once
#include "runtime/guest/memory_view.h"

namespace startup {

#pragma pack(push, 1)
struct StorageHandle {
    u8 kind;  // 'M' in memory, 'G' empty
    u32 pointer;
};
#pragma pack(pop)
MB_RECORD_SIZE(StorageHandle, 5);
MB_FIELD_AT(StorageHandle, pointer, 1);

constexpr u8 kKindMemory = 'M';
constexpr u8 kKindEmpty = 'G';

StorageHandle load_spriter_group(u32 name, u32 count_out, i32 kind);
u32 storage_lock(u32 handle, u32 out);
void storage_free(u32 handle);
i16 storage_same(u32 a, u32 b);
u32 storage_lock_element(u32 group, i16 n, u32 out);
u32 cache_sprite_get(u8 cache, u32 set_name, i16 n);
u32 cache_sprite_ptr(u8 cache, u32 set_name, i16 n);

// Writes a handle in place.
inline void storage_set(u32 at, u8 kind, u32 pointer) {
    wr8(at, kind);
    wr32(at + 1, pointer);
}

}  // namespace startup
