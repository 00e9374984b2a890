// Frame-rate counter over fixed periods of caller-supplied ticks.
#pragma once

#include <cstddef>
#include <cstdint>

// Times are in caller ticks, and period is ticks per second if fps is to mean frames per second;
// frames counts since period_start.
struct fps_counter_t {
    int64_t period;
    int64_t period_start;
    int64_t last_frame;
    uint32_t frames;
    double fps;
};

void fps_counter_init(fps_counter_t* c, int64_t period, int64_t now);
int fps_counter_present(fps_counter_t* c, int64_t now);
int fps_counter_idle(fps_counter_t* c, int64_t now);
void fps_counter_text(char* buf, size_t size, double rate);
