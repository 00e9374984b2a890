// The enhanced scene renderer: a published guest scene drawn again on the GPU at a 4:3
// render resolution, each sprite from its own texture, with the game's cursor drawn apart.
#pragma once

#include <cstdint>

#include "present/guest_store.h"
#include "present/scene_gpu.h"

struct present_scene_size {
    const char* name;
    int32_t width;
    int32_t height;
};
constexpr int kSceneSizes = 8;
extern const present_scene_size present_scene_sizes[kSceneSizes];

struct present_scene_input {
    const GuestScene* scene;
    const uint32_t* palette;
    int32_t width;
    int32_t height;
    int32_t filter;
    const uint8_t* displayed;
    const CursorOverlay* overlay;
    const float* pointer;
};

struct present_scene_stats_t {
    uint32_t enhanced_drawn, direct_drawn, cache_hits, built, evicted, deferred;
    uint32_t cursor_sprites, plain_nearest, plain_bilinear, too_small, too_large, no_view;
    uint32_t cursor_incomplete, cursor_leftover, cursor_unverified;
    uint64_t leftover_pixels;
    uint32_t cursor_offset, fade_plain, rebuilt, evicted_memory, evicted_slots;
    uint64_t peak_bytes;
};

struct present_scene;

present_scene* present_scene_create(void* device);
present_scene* present_scene_create_headless();
void present_scene_destroy(present_scene* renderer);
// The scene target's texture (W x H, row 0 the top row), or null on failure.
scene_gpu_texture_t* present_scene_render(present_scene* renderer,
                                          const present_scene_input* input);
int present_scene_readback(present_scene* renderer, uint32_t* out);
void present_scene_target_size(const present_scene* renderer, int* w, int* h);
void present_scene_get_stats(present_scene_stats_t* out);
uint32_t present_scene_failures();
const char* present_scene_error();
int present_scene_compile();
int present_scene_size_index(const char* name);
