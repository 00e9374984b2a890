#include "assists/hooks/gfx_scene.h"

#include <atomic>

#include "present/guest_store.h"

namespace {
std::atomic<int> scene_on{0};
}

void gfx_scene_enable(int on) {
    const int now = on ? 1 : 0;
    if (scene_on.exchange(now) == 0 && now) gs_reset();  // a fresh store when switched on
}

int gfx_scene_enabled() { return scene_on; }
