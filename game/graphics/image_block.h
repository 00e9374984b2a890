// Image blocks and sprite records: the picture container of files and memory (stored or
// LZSS-packed), the sprite header with its hot spot, and the operations that turn a block into
// pixels.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

#pragma pack(push, 1)
struct ImageBlock {
    u32 block_size;     // bits 0..30 decoded size; bit 31 set: stored as it is
    u32 packed_length;  // packed blocks: length of the LZSS stream that follows
};
struct Sprite {
    u16 sprite_kind;
    i16 sprite_width;
    i16 sprite_height;
    i16 hot_x;
    i16 hot_y;
    u16 source_pitch;
    ImageBlock block;  // content: the run-length stream of width x height pixels
};
#pragma pack(pop)
MB_RECORD_SIZE(ImageBlock, 8);
MB_RECORD_SIZE(Sprite, 20);
MB_FIELD_AT(Sprite, hot_x, 6);
MB_FIELD_AT(Sprite, block, 12);

constexpr u32 kImageStored = 0x80000000u;
constexpr u32 kImageBlockData = 8;  // offset of the content in a block
constexpr u32 kSpriteBlock = 12;    // offset of the image block in a sprite

// Decodes the whole block into dest.
void image_unpack(u32 dest, u32 block);
// Address of the decoded content: the block's own data when stored, else the shared scratch
// buffer (valid until the next decode). Sets image_decoded_size.
u32 image_pixels(u32 block);
// image_pixels of the sprite's block.
u32 sprite_image(u32 sprite);
void image_release();
// Decoded size of the block last given to image_pixels.
i32 image_decoded_size();

void image_copy_rect(u32 block, i16 source_width, i16 source_x, i16 source_y, i16 width, i16 height,
                     u32 dest, i16 dest_pitch, i16 dest_x, i16 dest_y);
void image_blit_mirrored(u32 block, i32 width, i32 height, u32 dest, i32 dest_pitch);

}  // namespace gfx
