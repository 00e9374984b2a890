// The enhanced sprite cache: sprites enlarged once (factor 2 to 4, Catmull-Rom with
// contrast-adaptive sharpening) under the sharp filter, kept between frames within a
// per-render budget and a memory cap, with fade tracking.
#include <algorithm>
#include <cstring>

#include "present/scene_renderer_internal.h"

namespace scene_detail {
namespace {

// Budgets count enlarged pixels, 1024 x 1024 normally and 2048 x 2048 after a fade.
constexpr uint64_t kBudget = 1048576, kFadeBudget = 4194304;
// Counted in bytes, 96 MiB at four bytes per pixel.
constexpr uint64_t kMemoryCap = 100663296;

// FNV-1a style hash over the colours the texture really uses, so a palette change in an unused
// entry keeps the cached image valid. used is a bitmap: index 10 is bit 2 of byte 1. The index is
// hashed with its colour, so two indices that swap colours give another key.
uint64_t colour_key(const SceneSprite& s, const uint32_t* palette) {
    uint64_t k = 0x14650fb0739d0383ull;
    for (int i = 0; i < 256; ++i) {
        if (!(s.texture->used[i >> 3] & (1u << (i & 7)))) continue;
        uint32_t c = palette[s.colour_map[i]];
        const uint8_t bytes[5] = {uint8_t(i), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16),
                                  uint8_t(c >> 24)};
        for (uint8_t b : bytes) k = (k ^ b) * 0x100000001b3ull;
    }
    return k;
}

uint64_t eviction_key(uint32_t id, uint64_t key, uint32_t factor) {
    return (uint64_t(id) * 0x9e3779b97f4a7c15ull) ^ key ^ (uint64_t(factor) << 56);
}

// Remembers the key in a ring of 512, where the oldest is overwritten, so a later build can be
// counted as a rebuild. Clearing the entry nulls its texture, which is what marks a slot as free.
void evict(present_scene* r, int i) {
    auto& e = r->enhanced_cache[i];
    r->evicted_keys[r->evicted_count % 512] = eviction_key(e.id, e.key, e.factor);
    r->evicted_count += 1;
    r->enhanced_bytes -= e.bytes;
    scene_gpu_release(r->gpu, &e.texture);
    e = {};
    bump(&present_scene_stats_t::evicted);
}

// Returns the cache slot holding the enlarged sprite, building it if needed, or -1 when the sprite
// gets no enhanced image this time.
int resolve_enhanced(present_scene* r, const SceneSprite& s, const uint32_t* palette) {
    double g = std::min(double(s.dst_w) * r->target_w / 320 / s.src_w,
                        double(s.dst_h) * r->target_h / 200 / s.src_h);
    // The smaller of the two axis scales picks the factor: an unscaled sprite on a 1280 x 720
    // target has scales 4 and 3.6, so 3.6 gives factor 3. Below 1.5 enlarging is not worth a slot.
    uint32_t f = g >= 4.5 ? 4 : g >= 2.5 ? 3 : g >= 1.5 ? 2 : 0;
    if (!f) {
        bump(&present_scene_stats_t::too_small);
        return -1;
    }
    int w = s.texture->width, h = s.texture->height;
    if (int64_t(w) * f > 4096 || int64_t(h) * f > 4096) {
        bump(&present_scene_stats_t::too_large);
        return -1;
    }
    uint64_t key = colour_key(s, palette);
    for (int i = 0; i < kEnhancedEntries; ++i) {
        auto& e = r->enhanced_cache[i];
        if (e.texture && e.id == s.texture->id && e.factor == f && e.key == key) {
            e.last_use = ++r->clock;
            // The stamp protects the entry from eviction for the rest of this render, as its slot
            // number has already been handed out.
            e.render_stamp = r->render_count;
            bump(&present_scene_stats_t::cache_hits);
            return i;
        }
    }
    scene_gpu_texture_t* index = texture_view(r, s.texture);
    scene_gpu_texture_t* lookup = index ? lut_view(r, s.colour_map) : nullptr;
    if (!index || !lookup) {
        bump(&present_scene_stats_t::no_view);
        return -1;
    }
    uint64_t T = uint64_t(w) * f * uint64_t(h) * f;
    uint64_t budget = r->fade_cooldown > 0 ? kFadeBudget : kBudget;
    // The first build of a render passes whatever its size; otherwise a sprite larger than the
    // budget would be deferred for good.
    if (r->frame_pixels != 0 && uint64_t(r->frame_pixels) + T > budget) {
        bump(&present_scene_stats_t::deferred);
        return -1;
    }
    int slot = -1;
    // Evicts one entry per pass, the least recently used that this render has not touched, until a
    // slot is free and the new image fits under the memory cap. Without a victim left the sprite
    // is deferred, which also ends the loop.
    for (;;) {
        int free_entry = -1, victim = -1;
        for (int i = 0; i < kEnhancedEntries; ++i) {
            auto& e = r->enhanced_cache[i];
            if (!e.texture) {
                if (free_entry < 0) free_entry = i;
            } else if (e.render_stamp != r->render_count &&
                       (victim < 0 || e.last_use < r->enhanced_cache[victim].last_use)) {
                victim = i;
            }
        }
        if (free_entry >= 0 && r->enhanced_bytes + 4 * T <= kMemoryCap) {
            slot = free_entry;
            break;
        }
        if (victim < 0) {
            bump(&present_scene_stats_t::deferred);
            return -1;
        }
        evict(r, victim);
        bump(free_entry >= 0 ? &present_scene_stats_t::evicted_memory
                             : &present_scene_stats_t::evicted_slots);
    }
    scene_gpu_texture_t* tex =
        scene_gpu_texture(r->gpu, SCENE_TEX_ENHANCED, int(w * f), int(h * f), nullptr, 0);
    if (!tex) return -1;
    SceneDraw b{};
    b.quad[2] = float(w * f), b.quad[3] = float(h * f);
    b.win[2] = float(w), b.win[3] = float(h);
    b.clip[2] = 320, b.clip[3] = 200;
    b.scale[0] = float(w * f), b.scale[1] = float(h * f);
    b.enh[0] = float(f), b.enh[1] = float(w), b.enh[2] = float(h), b.enh[3] = 0.4f;
    scene_gpu_begin(r->gpu, tex, int(w * f), int(h * f), 0, 0);
    // The palette is applied while enlarging, so the stored image has fixed colours; that is why
    // the colour key is part of the lookup.
    scene_gpu_draw(r->gpu, SCENE_PIPE_ENHANCE, &b, index, lookup, r->palette_tex, nullptr);
    scene_gpu_end(r->gpu);
    auto& e = r->enhanced_cache[slot];
    e.id = s.texture->id;
    e.factor = f;
    e.key = key;
    e.texture = tex;
    uint64_t ek = eviction_key(e.id, key, f);
    for (uint64_t& k : r->evicted_keys)
        if (k == ek && ek != 0) {
            k = 0;
            bump(&present_scene_stats_t::rebuilt);
            break;
        }
    e.last_use = ++r->clock;
    e.render_stamp = r->render_count;
    e.bytes = 4 * T;
    r->enhanced_bytes += 4 * T;
    r->frame_pixels += int32_t(T);
    bump(&present_scene_stats_t::built);
    std::lock_guard<std::mutex> lock(g_stats_lock);
    g_stats.peak_bytes = std::max(g_stats.peak_bytes, r->enhanced_bytes);
    return slot;
}

}  // namespace

// Fills the slot arrays, where -1 means no enhanced image. Scene sprites are resolved before the
// cursor, so they have first call on the budget.
void assign_slots(present_scene* r, const present_scene_input* in, const SceneSprite* cursor,
                  int cursor_count) {
    int n = in->scene->sprite_count;
    for (int i = 0; i < n; ++i) r->sprite_slots[i] = -1;
    for (int i = 0; i < 8; ++i) r->cursor_slots[i] = -1;
    if (in->filter != 2) {
        // Forgetting the palette keeps the first sharp frame afterwards from being compared with a
        // stale one and taken for a fade.
        r->palette_known = 0;
        r->fade_cooldown = 0;
        bump(in->filter == 1 ? &present_scene_stats_t::plain_bilinear
                             : &present_scene_stats_t::plain_nearest,
             uint32_t(n + cursor_count));
        return;
    }
    int changed = -1;
    if (r->palette_known) {
        changed = 0;
        for (int i = 0; i < 256; ++i)
            if (in->palette[i] != r->last_palette[i]) ++changed;
    }
    std::memcpy(r->last_palette, in->palette, sizeof r->last_palette);
    r->palette_known = 1;
    // More than 64 changed entries count as a fade: enlarging would be wasted on colours about to
    // change again. The next three sharp frames without such a change get the larger budget to
    // catch up.
    if (changed > 64) {
        bump(&present_scene_stats_t::fade_plain, uint32_t(n + cursor_count));
        r->fade_cooldown = 3;
        return;
    }
    for (int i = 0; i < n; ++i)
        r->sprite_slots[i] = resolve_enhanced(r, in->scene->sprites[i], in->palette);
    for (int i = 0; i < cursor_count; ++i)
        if (cursor[i].texture) r->cursor_slots[i] = resolve_enhanced(r, cursor[i], in->palette);
    if (r->fade_cooldown > 0) r->fade_cooldown -= 1;
}

// Skips the bookkeeping of evict: neither the key ring nor the eviction counters change.
void release_enhanced(present_scene* r) {
    for (auto& e : r->enhanced_cache) scene_gpu_release(r->gpu, &e.texture);
    r->enhanced_bytes = 0;
}

}  // namespace scene_detail
