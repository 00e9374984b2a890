/*
 * Turns the emulated adapter's memory and registers into pictures. dos32_frame converts the
 * palette, clamps the size, takes the video lock and picks a reader by mode: one for each planar
 * layout, and read_packed for the window, the linear frame buffer or banked memory. The readers
 * only look at guest memory, and they combine the window with the planes or video memory because
 * the newest bytes may so far be in the window alone. The indexed copy skips colour conversion and
 * accepts just the chained 320-style layout that fits the window.
 */
#include "runtime/screen_readout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/cpu_state.h"
#include "runtime/guest_memory.h"
#include "runtime/input.h"
#include "runtime/vga.h"

namespace {

// The bytes a planar picture reads at one offset: the plane byte rule shows a guest write into
// the window before the adapter flushed it into the planes of the map mask.
struct PlaneBytes {
    const u8* win;
    const u8* plane[4];
    // The plane whose bytes the window shows; a difference between the two marks a write that has
    // not been flushed.
    u32 exposed;
    u32 mask;

    // Example: the window holds 55h, exposed plane 0 holds 11h and the mask is 6. The write is
    // pending, so planes 0, 1 and 2 read 55h and plane 3 gives its own byte.
    void at(u32 o, u8 out[4]) const {
        const u8 w = win[o];
        const bool pending = w != plane[exposed][o];
        for (u32 p = 0; p < 4; ++p) {
            if (p == exposed || (pending && (mask & (1u << p))))
                out[p] = w;
            else
                out[p] = plane[p][o];
        }
    }
};

// The pointers and register values are taken once per picture, so the caller must hold the video
// lock until the picture is done.
PlaneBytes plane_bytes() {
    PlaneBytes b;
    b.win = vga_window();
    for (u32 p = 0; p < 4; ++p) b.plane[p] = vga_plane(p);
    b.exposed = xw & 3;
    b.mask = seq[2] & 0x0F;
    return b;
}

// CRTC registers 0Ch and 0Dh hold the high and low byte: 40h and 00h give offset 4000h.
u32 start_address() {
    return crtc[0x0C] * 256u + crtc[0x0D];
}

// Unchained 256-colour layout: each offset holds four neighbouring pixels, one per plane, so pixel
// x is in plane x % 4 at offset x / 4.
void read_mode_x(u32* out, int w, int h, const u32* pal) {
    const PlaneBytes b = plane_bytes();
    const u32 start = start_address();
    // The offset register counts words: 40 gives 80 bytes per plane, which is 320 pixels per row.
    const u32 stride = 2u * crtc[0x13];
    for (int y = 0; y < h; ++y) {
        u32* row = out + static_cast<std::size_t>(y) * w;
        const u32 base = start + static_cast<u32>(y) * stride;
        for (int x = 0; x < w; x += 4) {
            u8 v[4];
            // Offsets wrap at 64 KB, so a picture that starts near the end of the planes continues
            // at their beginning.
            b.at((base + static_cast<u32>(x) / 4) & 0xFFFF, v);
            // A clamped width need not be a multiple of four; the last group then writes only the
            // pixels that fit.
            const int n = std::min(4, w - x);
            for (int i = 0; i < n; ++i) row[x + i] = pal[v[i]];
        }
    }
}

// 16-colour layout: each offset holds eight pixels and each plane gives one bit of their colour
// index. A row is 80 bytes, or 640 pixels.
void read_mode_12(u32* out, int w, int h, const u32* pal) {
    const PlaneBytes b = plane_bytes();
    const u32 start = start_address();
    for (int y = 0; y < h; ++y) {
        u32* row = out + static_cast<std::size_t>(y) * w;
        const u32 base = start + static_cast<u32>(y) * 80;
        for (int x = 0; x < w; x += 8) {
            u8 v[4];
            b.at((base + static_cast<u32>(x) / 8) & 0xFFFF, v);
            const int n = std::min(8, w - x);
            for (int i = 0; i < n; ++i) {
                // The leftmost pixel is the top bit. With plane bytes 80h, 00h, 80h, 00h the first
                // pixel gets index 1 + 4 = 5 and the other seven get 0.
                const int bit = 7 - i;
                u32 index = 0;
                for (u32 p = 0; p < 4; ++p) index |= ((v[p] >> bit) & 1u) << p;
                row[x + i] = pal[index];
            }
        }
    }
}

// One run of packed pixels through the palette, eight source bytes at a time.
void convert_run(const u8* src, u32* dst, int n, const u32* pal) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 v;
        std::memcpy(&v, src + i, 8);
        // Taking the lowest byte first matches memory order on a little-endian host.
        for (int k = 0; k < 8; ++k) dst[i + k] = pal[(v >> (8 * k)) & 0xFF];
    }
    for (; i < n; ++i) dst[i] = pal[src[i]];
}

// A packed-pixel picture over `limit` bytes of memory. source(a, run) gives the byte at linear
// offset a and the number of bytes that follow it contiguously. Offsets outside the memory (a
// geometry no real mode has, left by a state load) show black.
template <typename Source>
void read_packed(u32* out, int w, int h, const u32* pal, i64 limit, Source source) {
    // Widened before multiplying, so a large geometry cannot overflow int.
    const i64 total = static_cast<i64>(w) * h;
    // Needs the unclamped row length, since a narrower picture has gaps between its rows. A source
    // whose first run is shorter than the picture falls through to the row loop.
    if (vpitch == w && total <= limit) {  // rows back to back: one run when memory allows
        i64 run = 0;
        const u8* src = source(0, run);
        if (run >= total) {
            convert_run(src, out, static_cast<int>(total), pal);
            return;
        }
    }
    for (int y = 0; y < h; ++y) {
        u32* row = out + static_cast<std::size_t>(y) * w;
        const i64 base = static_cast<i64>(y) * vpitch;
        int x = 0;
        while (x < w) {
            const i64 a = base + x;
            if (a < 0 || a >= limit) {
                row[x++] = 0;
                continue;
            }
            i64 run = 0;
            const u8* src = source(a, run);
            // The run must be at least 1 or the loop would not advance. With banks and a pitch of
            // 640, row 102 starts at 65,280: 256 pixels come from bank 0 and the other 384 from
            // bank 1.
            const int n = static_cast<int>(std::min<i64>({run, limit - a, w - x}));
            convert_run(src, row + x, n, pal);
            x += n;
        }
    }
}

}  // namespace

u32 dos32_palette_xrgb(const u8 rgb[3]) {
    u32 v = 0;
    // The first component ends up in bits 16 to 23. The widening reaches both ends of the range: 0
    // stays 0, 32 gives 130 and 63 gives 255.
    for (int i = 0; i < 3; ++i) {
        const u32 c = rgb[i] & 0x3F;
        v = (v << 8) | (c * 4 + c / 16);
    }
    return v;
}

void dos32_palette_convert(u32 out[256]) {
    for (int i = 0; i < 256; ++i) out[i] = dos32_palette_xrgb(dac[i]);
}

int dos32_frame(u32* out, int max_w, int max_h, int* w_out, int* h_out) {
    if (vmode < 0x12) return 0;
    u32 pal[256];
    dos32_palette_convert(pal);
    const int w = std::max(0, std::min<int>(vw, max_w));
    const int h = std::max(0, std::min<int>(vh, max_h));
    {
        std::lock_guard<std::recursive_mutex> lock(video_lock());
        if (!g_mem_base || !vga_mem) return 0;  // no run has set up video memory
        const bool planar = vga_planar();
        if (w > 0 && h > 0) {
            if (planar && vmode == 0x13) {
                read_mode_x(out, w, h, pal);
            } else if (planar) {
                read_mode_12(out, w, h, pal);
            } else if (vmode == 0x13) {
                const u8* win = vga_window();
                read_packed(out, w, h, pal, kVgaWindowSize, [win](i64 a, i64& run) {
                    run = kVgaWindowSize - a;
                    return win + a;
                });
            } else if (vesa_lfb) {
                const u8* lfb = dos32_mem(kFrameBufferBase);
                read_packed(out, w, h, pal, kFrameBufferSize, [lfb](i64 a, i64& run) {
                    run = kFrameBufferSize - a;
                    return lfb + a;
                });
            } else {
                // the current bank's bytes are in the window, the others in video memory
                const u8* win = vga_window();
                const u8* vram = vga_mem;
                const i64 bank = vbank;
                read_packed(out, w, h, pal, kVgaMemorySize, [=](i64 a, i64& run) {
                    // A run stops at the end of its bank, because the next bank may have to come
                    // from the other memory.
                    run = kVgaPlaneSize - (a & 0xFFFF);
                    return (a >> 16) == bank ? win + (a & 0xFFFF) : vram + a;
                });
            }
        }
    }
    *w_out = w;
    *h_out = h;
    return 1;
}

int dos32_frame_indexed(u8* out, int width, int height, u32* palette_out) {
    // Bit 3 of sequencer register 4 is chain-4; without it the window shows a single plane rather
    // than the picture.
    if (vmode != 0x13 || !(seq[4] & 0x08) || width != vw || height != vh) return 0;
    if (width <= 0 || height <= 0 || static_cast<i64>(width) * height > kVgaWindowSize) return 0;
    std::lock_guard<std::recursive_mutex> lock(video_lock());
    if (!g_mem_base) return 0;
    dos32_palette_convert(palette_out);
    std::memcpy(out, vga_window(), static_cast<std::size_t>(width) * height);
    return 1;
}

void dos32_vga_dump() {
    int dac_used = 0;
    for (const auto& e : dac) dac_used += (e[0] | e[1] | e[2]) != 0;
    int planes[4] = {};
    if (vga_mem) {
        for (u32 p = 0; p < 4; ++p) {
            const u8* plane = vga_plane(p);
            // Counts non-zero bytes per plane as the planes stand, without writes still waiting in
            // the window.
            for (u32 o = 0; o < kVgaPlaneSize; ++o) planes[p] += plane[o] != 0;
        }
    }
    std::printf(
        "[vga] mode %02X start %04X seq2 %X seq4 %X gc5 %X xw %d dac %d planes %d %d %d %d\n",
        vmode, start_address(), seq[2], seq[4], gc[5], static_cast<int>(xw), dac_used, planes[0],
        planes[1], planes[2], planes[3]);
}
