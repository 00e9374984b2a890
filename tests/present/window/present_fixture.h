// A fake session host for running the presenter in a real window: it hands out one
// picture, records what the presenter calls and closes the window after a few frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "present/presenter.h"
#include "present/presenter_state.h"

namespace present_test {

struct Shot {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * w + x]; }
};

struct FakeHost {
    present_frame frame{};
    int frames_to_show = 3;
    int presented = 0;
    int ticks = 0;
    int frame_calls = 0;
    int changed = 0;
    int overlay_calls = 0;
    std::vector<double> tick_seconds;
    Shot last;
    int shots = 0;
    std::function<present_frame(int call)> next_frame;  // overrides `frame` when set
    std::function<void(int tick)> on_tick;
};

FakeHost& host();

// Clears the presenter, installs the fake host and the settings given, runs present_run.
void run_presenter(const PresentSettings& settings);

// Test picture: 320 x 200 indexed, with a palette of distinct colours and no symmetry,
// so that a flipped or shifted picture cannot compare equal.
struct IndexedPicture {
    std::vector<uint8_t> index;
    uint32_t palette[256];
    IndexedPicture(int w = 320, int h = 200);
    int w, h;
    uint32_t colour(int x, int y) const { return palette[index[size_t(y) * w + x]] & 0xFFFFFF; }
};

}  // namespace present_test
