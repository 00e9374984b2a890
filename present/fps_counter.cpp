/*
 * Averages the frame rate over periods of caller ticks; init must come first, and present and idle
 * return 1 when the displayed rate changes or is renewed.
 */
#include "present/fps_counter.h"

#include <cstdio>

void fps_counter_init(fps_counter_t* c, int64_t period, int64_t now) {
    c->frames = 0;
    c->fps = 0;
    c->period = period >= 2 ? period : 1;
    c->period_start = c->last_frame = now;
}

int fps_counter_present(fps_counter_t* c, int64_t now) {
    c->frames += 1;
    c->last_frame = now;
    int64_t elapsed = now - c->period_start;
    if (elapsed < c->period) return 0;
    // Uses the real elapsed time: 60 frames in 1200 ticks of a 1000-tick period give 50.
    c->fps = double(c->period) * double(c->frames) / double(elapsed);
    c->frames = 0;
    c->period_start = now;
    return 1;
}

int fps_counter_idle(fps_counter_t* c, int64_t now) {
    // Two periods without a frame drop the rate to zero.
    if (now - c->last_frame < 2 * c->period) return 0;
    c->frames = 0;
    c->period_start = now;
    if (c->fps == 0) return 0;
    c->fps = 0;
    return 1;
}

void fps_counter_text(char* buf, size_t size, double rate) {
    if (size == 0) return;
    std::snprintf(buf, size, "FPS: %.1f", rate);
}
