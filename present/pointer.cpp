/*
 * Keeps a fractional game pointer fed by two sources: absolute host positions, scaled by a
 * sensitivity percentage, and relative controller steps. Controller moves are put into the same
 * pointer state, so scaled following continues from them.
 */
#include "present/pointer.h"

#include <algorithm>

#include "present/presenter_state.h"

using namespace present_detail;

// At either end the result snaps to the edge, which drift between the scaled and host positions
// could otherwise leave out of reach. In between, a 10-pixel host move at 50 percent adds 5.
static double follow_axis(double host, double limit, double cur, double last, int percent) {
    if (host <= 0) return 0;
    if (host >= limit) return limit;
    return cur + (host - last) * percent / 100.0;
}

static double clamp_to(double v, double limit) {
    if (!(v >= 0)) return 0;  // negative or not a number
    return std::min(v, limit);
}

void mb_pointer_follow(mb_pointer_state* s, int percent, int width, int height, double x,
                       double y) {
    // Just under the size, so truncation to int gives width - 1 at most.
    double lx = width - 0.001, ly = height - 0.001;
    double tx, ty;
    if (percent == 100 || !s->known) {
        tx = x;
        ty = y;
    } else if (!s->tracking) {
        // The first host position after an untrack only becomes the new baseline, so the pointer
        // does not jump.
        tx = s->x;
        ty = s->y;
    } else {
        tx = follow_axis(x, lx, s->x, s->last_x, percent);
        ty = follow_axis(y, ly, s->y, s->last_y, percent);
    }
    s->x = clamp_to(tx, lx);
    s->y = clamp_to(ty, ly);
    s->last_x = x;
    s->last_y = y;
    s->known = 1;
    s->tracking = 1;
}

void mb_pointer_untrack(mb_pointer_state* s) {
    s->tracking = 0;
}

void mb_pointer_put(mb_pointer_state* s, double x, double y) {
    s->x = x;
    s->y = y;
    s->known = 1;
}

void mb_pointer_reset(mb_pointer_state* s) {
    s->known = 0;
    s->tracking = 0;
}

void present_pad_pointer(double dx, double dy) {
    double x = s_at_x, y = s_at_y;
    // Keeps the fraction while the whole-pixel position is unchanged, so 0.4-pixel steps add up;
    // after any other move it starts from the whole pixel.
    if (int(s_pad_x) == s_at_x && int(s_pad_y) == s_at_y) {
        x = s_pad_x;
        y = s_pad_y;
    }
    x += dx;
    y += dy;
    x = x < 0 ? 0 : std::min(x, double(s_frame.width - 1));
    y = y < 0 ? 0 : std::min(y, double(s_frame.height - 1));
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    s_pad_x = s_visual_x = x;
    s_pad_y = s_visual_y = y;
    s_visual_known = 1;
    s_at_x = int(x);
    s_at_y = int(y);
    mb_pointer_put(&s_pointer, x, y);
    if (present_title.GameMouse)
        present_title.GameMouse(s_at_x, s_at_y, int(s_pad_buttons | s_buttons));
}

void present_pad_buttons(unsigned mask) {
    if (mask == s_pad_buttons) return;
    s_pad_buttons = mask;
    if (present_title.GameMouse) present_title.GameMouse(s_at_x, s_at_y, int(mask | s_buttons));
}
