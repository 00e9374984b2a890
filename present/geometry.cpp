/*
 * Places the picture in the window and maps pointer positions back into it. The fitting functions
 * work in integers, with 64-bit products against overflow and half the divisor added to round. The
 * rectangle from present_fit, or directly from mb_present_rect, is what the two pointer mappings
 * expect, and they clamp positions in the black bars to the nearest picture edge. The remaining
 * functions choose the visible part of the screen, window sizes and monitors.
 */
#include "present/geometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const mb_window_size_t mb_window_sizes[kWindowSizeCount] = {
    {"auto", 0, 0},
    {"640x480", 640, 480},
    {"800x600", 800, 600},
    {"1024x768", 1024, 768},
    {"1280x960", 1280, 960},
    {"1600x1200", 1600, 1200},
    {"1920x1080", 1920, 1080},
    {"2560x1440", 2560, 1440},
    {"3840x2160", 3840, 2160},
};

// Fits by width first and by height if that is too tall: 1920 x 1080 at 4:3 would need 1440 rows,
// so the width becomes 1440 and left 240. Stretching or a non-positive size returns the full
// window.
mb_rect_t mb_present_rect(int32_t W, int32_t H, int32_t aw, int32_t ah, int32_t stretch) {
    if (aw <= 0 || ah <= 0 || W <= 0 || H <= 0 || stretch) return {0, 0, W, H};
    int64_t w = W;
    int64_t h = (int64_t(W) * ah + aw / 2) / aw;
    if (h > H) {
        w = (int64_t(H) * aw + ah / 2) / ah;
        h = H;
    }
    // A one-pixel border is never left: the picture takes that pixel instead.
    if (h >= H - 1) h = H;
    if (w >= W - 1) w = W;
    mb_rect_t r;
    r.left = int32_t((W - w) / 2);
    r.top = int32_t((H - h) / 2);
    r.right = r.left + int32_t(w);
    r.bottom = r.top + int32_t(h);
    return r;
}

void present_fit(int32_t W, int32_t H, const present_frame* frame, int integer, int stretch,
                 mb_rect_t* out) {
    int32_t fw = std::max<int32_t>(frame->width, 1);
    int32_t fh = std::max<int32_t>(frame->height, 1);
    if (integer) {
        // Largest whole factor that fits: 320 x 200 in 1920 x 1080 gives min(6, 5) = 5, a 1600 x
        // 1000 picture. A window smaller than the frame gives 0 and falls through to the aspect
        // fit.
        int32_t s = std::min(W / fw, H / fh);
        if (s >= 1) {
            out->left = (W - fw * s) / 2;
            out->top = (H - fh * s) / 2;
            out->right = out->left + fw * s;
            out->bottom = out->top + fh * s;
            return;
        }
    }
    int32_t aw = fw, ah = fh;
    if (frame->aspect_w > 0) {
        aw = frame->aspect_w;
        ah = frame->aspect_h;
    }
    *out = mb_present_rect(W, H, aw, ah, stretch);
}

static double clamp_exact(double v, int32_t size) {
    // Written as a negation so that NaN also becomes 0.
    if (!(v >= 0)) return 0;
    if (v >= size) return size - 0.001;
    return v;
}

void present_to_frame_exact(const mb_rect_t* r, int32_t frame_w, int32_t frame_h, int32_t x,
                            int32_t y, double* out_x, double* out_y) {
    int32_t rw = r->right - r->left, rh = r->bottom - r->top;
    double fx = 0, fy = 0;
    if (rw > 0 && rh > 0) {
        fx = double(x - r->left) * frame_w / rw;
        fy = double(y - r->top) * frame_h / rh;
    }
    *out_x = clamp_exact(fx, frame_w);
    *out_y = clamp_exact(fy, frame_h);
}

static int32_t clamp_int(int64_t v, int32_t size) {
    if (v < 0) return 0;
    if (v >= size) return size - 1;
    return int32_t(v);
}

void present_to_frame(const mb_rect_t* r, int32_t frame_w, int32_t frame_h, int32_t x, int32_t y,
                      int32_t* out_x, int32_t* out_y) {
    // An empty rectangle would divide by zero.
    int32_t rw = r->right - r->left, rh = r->bottom - r->top;
    if (rw <= 0 || rh <= 0) {
        *out_x = *out_y = 0;
        return;
    }
    *out_x = clamp_int(int64_t(x - r->left) * frame_w / rw, frame_w);
    *out_y = clamp_int(int64_t(y - r->top) * frame_h / rh, frame_h);
}

mb_frame_view_t* mb_frame_view(mb_frame_view_t* out, int32_t screen_w, int32_t screen_h,
                               int32_t video_mode) {
    // Only this mode shows the movie window, with its own size as aspect; other screens are shown
    // whole at 4:3.
    if (screen_w == 640 && screen_h == 480 && video_mode == 0x101) {
        *out = {kMovieViewX, kMovieViewY, kMovieViewW, kMovieViewH, kMovieViewW, kMovieViewH};
    } else {
        *out = {0, 0, screen_w, screen_h, 4, 3};
    }
    return out;
}

void mb_movie_unwiden(const uint32_t* src, int32_t src_stride, uint32_t* dst) {
    for (int row = 0; row < kMovieH; ++row) {
        const uint32_t* in = src + int64_t(row) * src_stride;
        uint32_t* o = dst + row * kMovieW;
        // Drops each fourth source pixel: columns 0, 1, 2, 4, 5, 6, 8 are read, and the last, 431,
        // reads 574 of 576.
        for (int c = 0; c < kMovieW; ++c) o[c] = in[c + c / 3];
    }
}

int mb_window_size_index(const char* name) {
    if (!name) return 0;
    for (int i = 1; i < kWindowSizeCount; ++i)
        if (std::strcmp(name, mb_window_sizes[i].name) == 0) return i;
    return 0;
}

int mb_parse_size(const char* text, int32_t* out_w, int32_t* out_h) {
    if (!text) return 0;
    int w = 0, h = 0;
    char extra = 0;
    // The extra character catches trailing text: 800x600a converts three items and is refused. The
    // outputs are written only on success.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &extra) != 2) return 0;
    if (w < 320 || w > 16384 || h < 200 || h > 16384) return 0;
    *out_w = w;
    *out_h = h;
    return 1;
}

mb_window_size_t mb_fit_window(mb_window_size_t size, int32_t left, int32_t top, int32_t right,
                               int32_t bottom) {
    int64_t aw = int64_t(right) - left, ah = int64_t(bottom) - top;
    if (size.width <= 0 || size.height <= 0 || aw <= 0 || ah <= 0) return size;
    if (size.width <= aw && size.height <= ah) return size;
    mb_window_size_t r = size;
    // Cross-multiplied comparison of the aspect ratios, which finds the tighter side without
    // division. For 1600 x 1200 in 1366 x 728 it is the height, giving 971 x 728.
    if (aw * size.height < ah * size.width) {
        r.width = int32_t(aw);
        r.height = int32_t((aw * size.height + size.width / 2) / size.width);
    } else {
        r.width = int32_t((ah * size.width + size.height / 2) / size.height);
        r.height = int32_t(ah);
    }
    return r;
}

// The setting counts from 1, the result from 0; anything out of range selects the first monitor.
int mb_monitor_index(int32_t setting, int32_t count) {
    if (count > 0 && setting >= 1 && setting <= count) return setting - 1;
    return 0;
}
