/*
 * Expands run-length sprite streams into a width by height buffer of 16-bit texels. Both public
 * entry points go through decode, which clears the whole buffer and then walks control bytes until
 * the wanted number of texels is covered. The result is the count of stream bytes consumed, or -1
 * for a bad size or a stream that ends too early.
 */
#include "present/sprite_rle.h"

#include <algorithm>
#include <cstring>

namespace {

// Widens a literal run into opaque texels, eight at a time where the run allows.
inline void widen(const uint8_t* src, uint16_t* dst, uint64_t n) {
    uint64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, src + k, 8);
        uint16_t t[8];
        for (int i = 0; i < 8; ++i) t[i] = uint16_t(0x100 | ((bytes >> (8 * i)) & 0xFF));
        std::memcpy(dst + k, t, sizeof t);
    }
    for (; k < n; ++k) dst[k] = uint16_t(0x100 | src[k]);
}

int64_t decode(const uint8_t* data, uint64_t size, int32_t width, int32_t height, uint64_t limit,
               bool prefix, uint16_t* out) {
    if (width <= 0 || height <= 0) return -1;
    uint64_t total = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
    uint64_t end = prefix ? std::min(limit, total) : total;
    std::memset(out, 0, total * sizeof(uint16_t));
    if (prefix && end == 0) return 0;
    uint64_t p = 0, t = 0;
    while (t < end) {
        if (p >= size) return -1;
        uint8_t b = data[p++];
        uint64_t n = b & 0x7F;
        if (n == 0) continue;
        // A run is cut at end, so a prefix decode that stops inside a literal returns a position
        // in the middle of that run.
        uint64_t m = std::min(n, end - t);
        // With the top bit set, 0x83 skips three texels that the memset already made transparent;
        // 0x03 copies the next three bytes instead.
        if (b & 0x80) {
            t += m;
        } else {
            if (p + m > size) return -1;
            widen(data + p, out + t, m);
            p += m;
            t += m;
        }
    }
    return int64_t(p);
}

}  // namespace

int64_t mb_sprite_decode(const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                         uint16_t* out) {
    return decode(data, size, width, height, 0, false, out);
}

int64_t mb_sprite_decode_prefix(const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                                uint64_t limit, uint16_t* out) {
    return decode(data, size, width, height, limit, true, out);
}
