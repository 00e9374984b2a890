/*
 * Converts 8-, 16- and padded 32-bit pictures into one shared buffer of packed pixels that grows
 * as needed. A later conversion overwrites or frees that buffer, so a returned pointer must be
 * used before the next call.
 */
#include "present/picture.h"

#include <cstdlib>
#include <cstring>

namespace {
uint32_t* s_buf;
int64_t s_cap;
}  // namespace

const int k_shader_mode[3] = {3, 1, 0};

int present_shader_mode(int filter) {
    return filter >= 0 && filter <= 2 ? k_shader_mode[filter] : k_shader_mode[0];
}

int64_t present_xrgb_capacity() {
    return s_cap;
}

// Repeats the top bits in the low ones so that full scale stays full: 31 * 8 + 31 / 4 = 255.
static uint32_t widen565(uint16_t v) {
    uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    uint32_t r = r5 * 8 + r5 / 4, g = g6 * 4 + g6 / 16, b = b5 * 8 + b5 / 4;
    return r << 16 | g << 8 | b;
}

const uint32_t* present_xrgb(const present_frame* f) {
    int32_t stride = f->pitch ? f->pitch : f->width * f->bits / 8;
    // Returned uncopied, so these pixels keep their top byte and live only as long as the frame's
    // own memory.
    if (f->bits == 32 && stride == f->width * 4) return static_cast<const uint32_t*>(f->pixels);
    if (f->width <= 0 || f->height <= 0) return s_buf;
    // Depths outside the frame's contract are refused rather than read past their rows.
    if (f->bits != 8 && f->bits != 16 && f->bits != 32) return nullptr;
    if (f->bits == 8 && !f->palette) return nullptr;
    int64_t need = int64_t(f->width) * f->height;
    if (s_cap < need) {
        std::free(s_buf);
        s_buf = static_cast<uint32_t*>(std::malloc(size_t(need) * 4));
        // Capacity drops to 0 with a failed allocation, so the next call tries again.
        s_cap = s_buf ? need : 0;
        if (!s_buf) return nullptr;
    }
    const uint8_t* src = static_cast<const uint8_t*>(f->pixels);
    for (int32_t i = 0; i < f->height; ++i) {
        const uint8_t* row = src + int64_t(i) * stride;
        uint32_t* out = s_buf + int64_t(i) * f->width;
        if (f->bits == 8) {
            for (int32_t j = 0; j < f->width; ++j) out[j] = f->palette[row[j]] & 0x00FFFFFF;
        } else if (f->bits == 16) {
            for (int32_t j = 0; j < f->width; ++j) {
                uint16_t v;
                // A row may start at an odd address, so the value is copied rather than read
                // through a pointer cast.
                std::memcpy(&v, row + 2 * j, 2);
                out[j] = widen565(v);
            }
        } else {
            std::memcpy(out, row, size_t(f->width) * 4);
        }
    }
    return s_buf;
}

int present_frame_enhanced(const present_frame* f) {
    return f->movie && f->movie_w > 0 && f->movie_h > 0 && g_present.video_enhance &&
                   !g_present.plain_renderer
               ? 1
               : 0;
}
