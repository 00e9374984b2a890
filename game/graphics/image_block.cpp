/*
 * Turns image blocks in guest memory into pixels. The top bit of a block's first word decides
 * between plain bytes and an LZSS stream. image_pixels returns either the block's own data or the
 * one shared scratch buffer and records the decoded size, against which the rectangle copy and the
 * mirrored blit check their dimensions. A pointer into the scratch buffer holds only until the
 * next decode there.
 */
#include "game/graphics/image_block.h"

#include <cstdio>
#include <cstring>

#include "game/graphics/graphics_addresses.h"
#include "game/graphics/lzss.h"
#include "game/graphics/system_links.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

constexpr Global<i32> g_image_decoded_size{kImageDecodedSize};

// Drops the flag in bit 31: a first word of 0x80000100 means 256 bytes, stored.
u32 block_size_of(u32 block) {
    return rd32(block) & ~kImageStored;
}
bool stored(u32 block) {
    return (rd32(block) & kImageStored) != 0;
}

// Shared by the routines below: one 32-bit store of four bytes in reverse order.
inline void store_reversed(u32 at, u32 four) {
    wr32(at, __builtin_bswap32(four));
}

}  // namespace

void image_unpack(u32 dest, u32 block) {
    FuncScope scope(routine_va(1));
    const u32 size = block_size_of(block);
    if (stored(block)) {
        std::memmove(dos32_mem(dest), dos32_mem(block + kImageBlockData), size);
        return;
    }
    // The decoder gets the packed length, not the room at dest, so dest must hold the whole
    // decoded size.
    lzss_decompress(dest, block + kImageBlockData, rd32(block + 4));
}

u32 image_pixels(u32 block) {
    FuncScope scope(routine_va(2));
    const u32 size = block_size_of(block);
    // Set before the branch, so it is right for stored and packed blocks alike.
    g_image_decoded_size = static_cast<i32>(size);
    if (stored(block)) return block + kImageBlockData;
    if (size > kImageScratchSize) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "Decompress image size too small.\nPlease adjust "
                      "MAX_DECOMPRESSED_IMAGE_SIZE to %d\nin compat.",
                      static_cast<int>(size));
        fatal_error(message);
    }
    lzss_decompress(kImageScratch, block + kImageBlockData, rd32(block + 4));
    return kImageScratch;
}

u32 sprite_image(u32 sprite) {
    FuncScope scope(0x416500);
    return image_pixels(sprite + kSpriteBlock);
}

// Nothing to free: the pixels lie in the block itself or in the shared scratch buffer.
void image_release() {}

i32 image_decoded_size() {
    return g_image_decoded_size;
}

void image_copy_rect(u32 block, i16 source_width, i16 source_x, i16 source_y, i16 width, i16 height,
                     u32 dest, i16 dest_pitch, i16 dest_x, i16 dest_y) {
    FuncScope scope(0x416690);
    const i32 area = i32{width} * height;
    // A packed picture wanted whole, with rows as wide as the destination's, is decoded straight
    // into place. This way skips the scratch buffer and leaves the recorded decoded size
    // unchanged.
    if (!stored(block) && rd32(block) == static_cast<u32>(area) && source_width == dest_pitch &&
        source_x == 0 && source_y == 0) {
        lzss_decompress(dest + static_cast<u32>(i32{dest_y} * dest_pitch + dest_x),
                        block + kImageBlockData, rd32(block + 4));
        return;
    }
    const u32 pixels = image_pixels(block);
    if (i32{height} * source_width > g_image_decoded_size) return;
    for (i32 r = 0; r < height; ++r) {
        const u32 from = pixels + static_cast<u32>((source_y + r) * source_width + source_x);
        const u32 to = dest + static_cast<u32>((dest_y + r) * dest_pitch + dest_x);
        // A negative width copies nothing; cast directly it would become a huge length.
        std::memmove(dos32_mem(to), dos32_mem(from), static_cast<u32>(width < 0 ? 0 : width));
    }
}

void image_blit_mirrored(u32 block, i32 width, i32 height, u32 dest, i32 dest_pitch) {
    FuncScope scope(0x416550);
    const u32 pixels = image_pixels(block);
    if (width * height > g_image_decoded_size) return;
    for (i32 r = 0; r < height; ++r) {
        const u32 from = pixels + static_cast<u32>(r * width);
        const u32 row = dest + static_cast<u32>(r * dest_pitch);
        // groups of four from the row's left end, each stored reversed from the right end
        i32 c = 0;
        // With width 6 and source bytes a b c d e f, the first group puts d c b a at columns 2 to
        // 5, and the loop after it puts e at 1 and f at 0.
        for (; c + 4 <= width; c += 4)
            store_reversed(row + static_cast<u32>(width - c - 4), rd32(from + c));
        for (; c < width; ++c) wr8(row + static_cast<u32>(width - 1 - c), rd8(from + c));
    }
}

MB_GUEST_ROUTINE(routine_va(1), image_unpack, Watcom);
MB_GUEST_ROUTINE(routine_va(2), image_pixels, Watcom);
MB_GUEST_ROUTINE(0x416500, sprite_image, Watcom);
MB_GUEST_ROUTINE(routine_va(3), image_release, Watcom);
MB_GUEST_ROUTINE(0x416690, image_copy_rect, Watcom);
MB_GUEST_ROUTINE(0x416550, image_blit_mirrored, Watcom);

}  // namespace gfx
