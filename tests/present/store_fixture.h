// Helpers that play the game's part for the guest screen store: packing sprites into
// run-length streams and drawing them, traced, into a 320 x 200 back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "present/guest_store.h"

namespace store_test {

// The game's packer: runs of at most 127, transparent runs for colour 0.
inline std::vector<uint8_t> rle_pack(const std::vector<uint8_t>& px) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < px.size()) {
        size_t j = i;
        bool clear = px[i] == 0;
        while (j < px.size() && j - i < 127 && (px[j] == 0) == clear) ++j;
        if (clear) {
            out.push_back(uint8_t(0x80 | (j - i)));
        } else {
            out.push_back(uint8_t(j - i));
            out.insert(out.end(), px.begin() + long(i), px.begin() + long(j));
        }
        i = j;
    }
    return out;
}

struct Sprite {
    int w, h;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> stream;
    Sprite(int w_, int h_, int seed) : w(w_), h(h_), pixels(size_t(w_) * h_) {
        for (int i = 0; i < w * h; ++i)
            pixels[size_t(i)] = uint8_t((i * 7 + seed) % 5 == 0 ? 0 : 1 + (i + seed) % 200);
        stream = rle_pack(pixels);
    }
};

inline uint8_t g_identity[256] = {};

struct Screen {
    std::vector<uint8_t> px = std::vector<uint8_t>(kScreenSize, 3);

    // Draws the sprite unscaled at (x, y), clipped to the screen, the way the game's
    // drawer does: every opaque byte stored and reported to the store.
    bool draw(const Sprite& s, int x, int y, const uint8_t* colours = nullptr) {
        if (!colours) {
            for (int i = 0; i < 256; ++i) g_identity[i] = uint8_t(i);
            colours = g_identity;
        }
        BlitStart st{s.w, s.h, s.w, s.h, 0, x, y, colours, px.data(), 0};
        if (!gs_blit_begin(&st)) return false;
        for (int r = 0; r < s.h; ++r)
            for (int c = 0; c < s.w; ++c) {
                int sx = x + c, sy = y + r;
                uint8_t v = s.pixels[size_t(r) * s.w + c];
                if (!v || sx < 0 || sx >= 320 || sy < 0 || sy >= 200) continue;
                px[size_t(sy) * 320 + sx] = colours[v];
                gs_store(uint32_t(sy * 320 + sx), colours[v], 1);
            }
        BlitSource src{s.stream.data(), s.stream.size(), s.w, 0, 0};
        gs_blit_end(&src);
        return true;
    }
};

}  // namespace store_test
