// Window placement, the remembered place, borderless full screen, the picture rectangle
// and the window queries of the session host.
#include <SDL.h>

#include <algorithm>

#include "present/geometry.h"
#include "present/monitors.h"
#include "present/picture.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

namespace present_detail {

// Chooses the first window rectangle in order of preference: a configured size, centred; then the
// remembered place, if enough of it is still visible; then a 4:3 window at 85% of the usable
// height. The 1280 x 960 area is used when the monitor is not found.
void place_initial(int* x, int* y, int* w, int* h) {
    int64_t left = 0, top = 0, right = 1280, bottom = 960;
    mb_monitor_t m;
    if (mb_find_monitor(g_present.monitor, &m)) {
        left = m.usable.left, top = m.usable.top, right = m.usable.right, bottom = m.usable.bottom;
    }
    int32_t W = int32_t(right - left), H = int32_t(bottom - top);
    const PresentSettings& p = g_present;
    mb_window_size_t size;
    if (p.window_width > 0 && p.window_height > 0) {
        // The remembered place must overlap the usable area by at least 160 x 120. With left at 0,
        // a 640 wide window at x = -500 shows only 140 columns and is passed over.
        size = mb_fit_window({nullptr, p.window_width, p.window_height}, 0, 0, W, H);
    } else if (p.place_width >= 160 && p.place_height >= 120 &&
               std::min<int64_t>(int64_t(p.place_x) + p.place_width, right) -
                       std::max<int64_t>(p.place_x, left) >=
                   160 &&
               std::min<int64_t>(int64_t(p.place_y) + p.place_height, bottom) -
                       std::max<int64_t>(p.place_y, top) >=
                   120) {
        *x = p.place_x, *y = p.place_y, *w = p.place_width, *h = p.place_height;
        return;
    } else {
        // For a usable height of 1040 this gives 884 high and 1178 wide, as the integer division
        // drops the fraction.
        int32_t hh = H * 85 / 100;
        int32_t ww = hh * 4 / 3;
        size = mb_fit_window({nullptr, ww, hh}, 0, 0, W, H);
    }
    *w = size.width;
    *h = size.height;
    *x = int32_t(left + (W - size.width) / 2);
    *y = int32_t(top + (H - size.height) / 2);
}

// Integer scaling is ignored for an enhanced frame, even when the setting is on.
void fit_picture() {
    present_fit(s_cw, s_ch, &s_frame,
                g_present.integer_scaling && !present_frame_enhanced(&s_frame), g_present.stretch,
                &s_dst);
}

void relayout() {
    s_cw = s_ch = 0;
    if (s_wnd) SDL_GL_GetDrawableSize(s_wnd, &s_cw, &s_ch);
    fit_picture();
}

void remember_place() {
    if (!s_wnd || g_present.borderless) return;
    // A minimized or maximized window is skipped so that the last normal rectangle remains the one
    // to restore.
    if (SDL_GetWindowFlags(s_wnd) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    int x, y, w, h;
    SDL_GetWindowPosition(s_wnd, &x, &y);
    SDL_GetWindowSize(s_wnd, &w, &h);
    PresentSettings& p = g_present;
    // GameChanged is called only for a real difference, so repeated calls on a still window stay
    // quiet.
    if (x == p.place_x && y == p.place_y && w == p.place_width && h == p.place_height) return;
    p.place_x = x, p.place_y = y, p.place_width = w, p.place_height = h;
    if (present_title.GameChanged) present_title.GameChanged();
}

}  // namespace present_detail

using namespace present_detail;

SDL_Window* present_window() {
    return s_wnd;
}

void present_client(int* width, int* height) {
    *width = s_cw;
    *height = s_ch;
}

// SDL2 gives no display scale; the window's pixel density (drawable size over window
// size) stands in for it.
static double display_scale() {
    if (!s_wnd) return 0;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(s_wnd, &w, &h);
    SDL_GL_GetDrawableSize(s_wnd, &pw, &ph);
    return w > 0 && pw > 0 ? double(pw) / w : 0;
}

// Rounds to the nearest whole value, so 1.25 gives 120; a scale of 0, meaning no usable window
// size, gives 96.
int present_dpi_for_scale(double scale) {
    return scale > 0 ? int(scale * 96 + 0.5) : 96;
}

int present_dpi() {
    return present_dpi_for_scale(display_scale());
}

int present_refresh_for_rate(double rate) {
    // A rate of 59.94 becomes 60, while 1.0 or less counts as unknown and gives 0.
    return rate > 1.0 ? int(rate + 0.5) : 0;
}

int present_refresh_rate() {
    if (!s_wnd) return 0;
    SDL_DisplayMode mode;
    int index = SDL_GetWindowDisplayIndex(s_wnd);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return present_refresh_for_rate(mode.refresh_rate);
}

// Refits with the cached client size; unlike relayout, it does not ask the window for a new one.
void present_relayout() {
    fit_picture();
}

void present_set_fullscreen(int on) {
    if (s_wnd) {
        // The place has to be read before the switch, while the window still has its normal
        // rectangle and borderless is still 0; remember_place returns at once when that flag is
        // set.
        if (on && !g_present.borderless) remember_place();
        SDL_SetWindowFullscreen(s_wnd, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    g_present.borderless = on ? 1 : 0;
}

void present_get_effective(present_effective* out) {
    *out = {s_effective.render_w, s_effective.render_h, s_effective.filter, s_effective.out_w,
            s_effective.out_h,    s_effective.out_x,    s_effective.out_y};
}
