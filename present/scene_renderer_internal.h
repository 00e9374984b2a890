// The enhanced renderer's record, shared by the renderer and its enhanced sprite cache.
#pragma once

#include <mutex>

#include "present/scene_renderer.h"

constexpr int kIndexEntries = 256;
constexpr int kLookupEntries = 64;
constexpr int kEnhancedEntries = 192;

struct present_scene {
    scene_gpu_t* gpu;
    scene_gpu_texture_t* identity;
    scene_gpu_texture_t* palette_tex;
    scene_gpu_texture_t* picture_tex;
    scene_gpu_texture_t* foreign_tex;
    scene_gpu_texture_t* target;
    int32_t target_w, target_h;
    uint64_t clock;
    struct {
        uint32_t id;
        scene_gpu_texture_t* texture;
        uint64_t last_use;
    } textures[kIndexEntries];
    struct {
        uint8_t table[256];
        scene_gpu_texture_t* texture;
        uint64_t last_use;
    } lookups[kLookupEntries];
    struct {
        uint32_t id;
        uint32_t factor;
        uint64_t key;
        scene_gpu_texture_t* texture;
        uint64_t last_use;
        uint64_t render_stamp;
        uint64_t bytes;
    } enhanced_cache[kEnhancedEntries];
    uint64_t enhanced_bytes;
    uint64_t render_count;
    int32_t frame_pixels;
    uint32_t last_palette[256];
    int32_t palette_known;
    int32_t fade_cooldown;
    uint64_t evicted_keys[512];
    int32_t evicted_count;

    // Working storage of a render.
    uint16_t picture[kScreenSize];
    uint16_t foreign[kScreenSize];
    uint8_t clean[kScreenSize];
    CursorOverlay chosen;
    int32_t sprite_slots[kMaxBlits];
    int32_t cursor_slots[8];
};

namespace scene_detail {
// Process-wide statistics, guarded by the stats lock (both renderers update them).
extern std::mutex g_stats_lock;
extern present_scene_stats_t g_stats;
inline void bump(uint32_t present_scene_stats_t::*field, uint32_t n = 1) {
    std::lock_guard<std::mutex> lock(g_stats_lock);
    g_stats.*field += n;
}

scene_gpu_texture_t* texture_view(present_scene* r, const SpriteTexture* t);
scene_gpu_texture_t* lut_view(present_scene* r, const uint8_t* table);
// Assigns the enhanced-texture slots of one render (scene sprites, then cursor sprites).
void assign_slots(present_scene* r, const present_scene_input* in, const SceneSprite* cursor,
                  int cursor_count);
void release_enhanced(present_scene* r);
}  // namespace scene_detail
