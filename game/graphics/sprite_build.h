// Sprites made at run time from drawn pixels: the run-length packer, the sprite builder with its
// hot spot and storage, and shrunken icons of existing sprites.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

#pragma pack(push, 1)
struct StorageHandle {
    u8 kind;  // 'M': the data lies in memory at the address; 'G' with address 0: empty
    u32 address;
};
#pragma pack(pop)
MB_RECORD_SIZE(StorageHandle, 5);

// The memory cache's block operations, which storage 'D' uses; the cache module sets them.
struct SpriteCacheServices {
    void (*discard)(i32 cache, u32 name) = nullptr;
    u32 (*alloc)(i32 cache, u32 name, u32 size) = nullptr;
    void (*lock)(i32 cache, u32 name) = nullptr;
};
void sprite_cache_services_set(const SpriteCacheServices& services);

u32 rle_pack(u32 dest, u32 src, u32 count);
StorageHandle make_spriter(u32 name, u32 src, u16 pitch, u16 width, u16 height, u16 ignored,
                           i16 anchor, u16 storage);
StorageHandle icon_construct(u32 sprite, u16 storage, i16 box_width, i16 box_height, i16 anchor,
                             i16 background, i16 light);
u32 spriter_size();

}  // namespace gfx
