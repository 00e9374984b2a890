/*
 * Turns raw pixels into sprites, each a 20-byte header followed by one run-length stream.
 * make_spriter gathers the rows of a picture, packs them with rle_pack and fills in the header.
 * icon_construct draws an existing sprite, scaled and shaded, into the screen buffer and has
 * make_spriter capture the result, so whatever the buffer held is lost.
 */
#include "game/graphics/sprite_build.h"

#include <algorithm>
#include <cstring>

#include "game/graphics/graphics_addresses.h"
#include "game/graphics/image_block.h"
#include "game/graphics/shade_table.h"
#include "game/graphics/sprite_draw.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

// Bytes in the sprite made last, header included.
constexpr Global<u32> g_spriter_size{kDataBase + 0x48000};
constexpr u32 kCacheSprites = 4;

SpriteCacheServices g_cache;

// Anchors 1 to 4 are the corners, 5 the centre and 6 to 9 the middles of the edges. Halves round
// up, so a width of 5 gives x = 3. Another anchor leaves both header fields at the 0xCC fill.
void hot_spot(u32 sprite, i16 anchor, i32 w, i32 h) {
    i32 x, y;
    const i32 mid_x = (w + 1) / 2, mid_y = (h + 1) / 2;
    switch (anchor) {
        case 1:
            x = 0, y = 0;
            break;
        case 2:
            x = w - 1, y = 0;
            break;
        case 3:
            x = 0, y = h - 1;
            break;
        case 4:
            x = w - 1, y = h - 1;
            break;
        case 5:
            x = mid_x, y = mid_y;
            break;
        case 6:
            x = mid_x, y = 0;
            break;
        case 7:
            x = mid_x, y = h - 1;
            break;
        case 8:
            x = 0, y = mid_y;
            break;
        case 9:
            x = w - 1, y = mid_y;
            break;
        default:
            return;  // the fill stays
    }
    wr16(sprite + 6, static_cast<u16>(x));
    wr16(sprite + 8, static_cast<u16>(y));
}

}  // namespace

void sprite_cache_services_set(const SpriteCacheServices& services) {
    g_cache = services;
}

u32 spriter_size() {
    return g_spriter_size;
}

// A count byte of 1 to 127 precedes that many non-zero bytes; 0x80 + n stands for n zeros. The
// bytes 5, 6, 0, 0, 0 pack into 2, 5, 6, 0x83. Longer runs are split: 200 zeros become 0xFF and
// 0xC9. Returns the packed length, 0 for no input.
u32 rle_pack(u32 dest, u32 src, u32 count) {
    FuncScope scope(routine_va(130));
    const u32 start = dest;
    const u32 end = src + count;
    while (src < end) {
        u32 zero = src;
        while (zero < end && rd8(zero) != 0) ++zero;
        while (src < zero) {
            const u32 n = std::min<u32>(127, zero - src);
            wr8(dest++, static_cast<u8>(n));
            std::memmove(dos32_mem(dest), dos32_mem(src), n);
            dest += n;
            src += n;
        }
        u32 zeros_end = zero;
        while (zeros_end < end && rd8(zeros_end) == 0) ++zeros_end;
        while (src < zeros_end) {
            const u32 n = std::min<u32>(127, zeros_end - src);
            wr8(dest++, static_cast<u8>(0x80 + n));
            src += n;
        }
    }
    return dest - start;
}

StorageHandle make_spriter(u32 name, u32 src, u16 pitch, u16 width, u16 height, u16, i16 anchor,
                           u16 storage) {
    FuncScope scope(0x469B72);
    const u32 n = u32{width} * height;
    const sys::GuestText buf_tag("make_spriter_buf");
    // The rows go into the upper half and the stream is written from the start of the same buffer.
    // A byte packs into two at most, so the output cannot overtake the input still to be read.
    const u32 buffer = sys::mem_alloc(2 * n + 1, buf_tag.str());
    std::memset(dos32_mem(buffer), 0xCC, 2 * n + 1);
    for (u32 r = 0; r < height; ++r)
        std::memmove(dos32_mem(buffer + n + r * width), dos32_mem(src + r * pitch), width);
    // The picture is packed as a single stream of width times height bytes, so a run may cross the
    // end of a row.
    const u32 length = rle_pack(buffer, buffer + n, n);
    g_spriter_size = length + 20;
    u32 sprite;
    // Storage 'D' uses the cache only when an allocator is set; otherwise the sprite goes on the
    // heap. An entry of the same name is discarded before the new one is allocated.
    if (storage == 'D' && g_cache.alloc) {
        if (g_cache.discard) g_cache.discard(kCacheSprites, name);
        sprite = g_cache.alloc(kCacheSprites, name, length + 20);
        if (g_cache.lock) g_cache.lock(kCacheSprites, name);
    } else {
        const sys::GuestText tag("grp:make_spriter");
        sprite = sys::mem_alloc(length + 20, tag.str());
    }
    // Header bytes 16 to 19 are not written afterwards and keep this fill.
    std::memset(dos32_mem(sprite), 0xCC, length + 20);
    std::memmove(dos32_mem(sprite + 20), dos32_mem(buffer), length);
    std::memset(dos32_mem(buffer), 0xCC, 2 * n + 1);
    sys::mem_free(buffer);
    wr16(sprite, 1);
    wr16(sprite + 2, width);
    wr16(sprite + 4, height);
    wr16(sprite + 10, pitch);
    hot_spot(sprite, anchor, width, height);
    wr32(sprite + 12, length + kImageStored);
    return StorageHandle{'M', sprite};
}

StorageHandle icon_construct(u32 sprite, u16 storage, i16 box_width, i16 box_height, i16 anchor,
                             i16 background, i16 light) {
    FuncScope scope(0x469DA5);
    const u32 screen = rd32(kScreenBufferPtr);
    std::memset(dos32_mem(screen), static_cast<u8>(background), 64000);
    const i32 sw = static_cast<i16>(rd16(sprite + 2));
    const i32 sh = static_cast<i16>(rd16(sprite + 4));
    i32 w, h;
    // Compares the proportions without dividing, to find which side of the box limits the size. A
    // 100 by 50 sprite in a 40 by 40 box has 2000 <= 4000, so the width limits it and the result
    // is 40 by 20.
    if (i32{box_width} * sh <= sw * box_height) {
        w = box_width;
        h = sw ? box_width * sh / sw : 0;
    } else {
        h = box_height;
        w = sh ? sw * box_height / sh : 0;
    }
    // Icons are only ever shrunk: a 30 by 20 sprite in that box would come to 40 by 26, so it
    // keeps its own size.
    if (!(w < sw && h < sh)) {
        w = sw;
        h = sh;
    }
    scale_set_width(0, static_cast<i16>(w), static_cast<i16>(sw), static_cast<i16>(sw));
    scale_set_height(0, static_cast<i16>(h), static_cast<i16>(sh), static_cast<i16>(sh));
    // The light level goes into row 0 for this one draw, and level 0 afterwards puts colours 64 to
    // 125 back.
    shade_row_ramp(light, 0);
    sprite_draw(sprite, screen, 0);
    shade_row_ramp(0, 0);
    const sys::GuestText name("Constructed Icon");
    return make_spriter(name.addr(), screen, 320, static_cast<u16>(w), static_cast<u16>(h),
                        static_cast<u16>(background), anchor, storage);
}

MB_GUEST_ROUTINE(routine_va(130), rle_pack, Watcom);
MB_GUEST_ROUTINE(0x469B72, make_spriter, Watcom);
MB_GUEST_ROUTINE(0x469DA5, icon_construct, Watcom);

}  // namespace gfx
