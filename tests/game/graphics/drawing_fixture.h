// Runs test code as the guest program on the composed image with the sprite templates patched,
// the host calls installed, a shade table and the scale buffer made; and builds pictures from
// their formats.
#pragma once
#include <functional>
#include <vector>

#include "runtime/types.h"

namespace draw_test {

constexpr u32 kScreen = 0x663070;
constexpr int kW = 320;
constexpr int kH = 200;

// Runs body inside a guest run with the drawing set-up done; returns the exit code.
int run_drawing(const std::function<void()>& body);

// A guest heap block.
u32 alloc(u32 size);

// A picture: width x height palette indices, 0 transparent for sprites.
struct Picture {
    int w = 0, h = 0;
    std::vector<u8> px;
    u8 at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};
Picture pattern_picture(int w, int h, unsigned seed, int transparent_percent);

// The run-length stream of a picture: literal runs of non-zero pixels, transparent runs of 0.
std::vector<u8> rle_encode(const Picture& p);
// A sprite record in guest memory holding the picture's stream in a stored block.
u32 make_sprite(const Picture& p);
// An image block in guest memory: stored, or packed as LZSS literals only.
u32 make_block(const std::vector<u8>& content, bool packed);

// Copies bytes into guest memory / out of it.
void put(u32 at, const std::vector<u8>& bytes);
std::vector<u8> get(u32 at, u32 n);

// Fills the screen buffer and its margins with a fixed background pattern; returns the bytes.
std::vector<u8> screen_fill();
std::vector<u8> screen_read();  // the buffer with its margins, 8 rows each side

// The shade table's address and a row of it set to a given remap.
u32 shade_table();
void shade_row_set(int row, const std::function<u8(u8)>& f);

}  // namespace draw_test
