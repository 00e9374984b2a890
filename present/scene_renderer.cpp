/*
 * Rebuilds a guest scene on the GPU in layers: the background picture, the sprites in scene order,
 * the foreign plane over them and, when it could be separated, the cursor on top. Pixels of the
 * displayed picture that the scene does not explain are copied into both planes, so the result
 * still shows them. Sprite and lookup textures stay cached in the renderer between renders and are
 * replaced by least recent use. Error text and statistics are shared by the whole process, each
 * under its own lock.
 */
#include "present/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "present/scene_renderer_internal.h"

// The names give a display size, the numbers the 4:3 area inside it: 1920x1080 renders at 1080 * 4
// / 3 = 1440 wide.
const present_scene_size present_scene_sizes[kSceneSizes] = {
    {"640x480", 640, 480},     {"800x600", 800, 600},     {"1024x768", 1024, 768},
    {"1280x960", 1280, 960},   {"1600x1200", 1600, 1200}, {"1920x1080", 1440, 1080},
    {"2560x1440", 1920, 1440}, {"3840x2160", 2880, 2160},
};

namespace scene_detail {

std::mutex g_stats_lock;
present_scene_stats_t g_stats;

namespace {

std::mutex g_error_lock;
char g_error[192];
// Keeps counting across renderers; creating one clears the error text but not this.
uint32_t g_failures;

// Takes the first empty entry, else the least recently used one; last uses of 5, 3 and 9 give
// index 1. Needs at least one entry.
template <class Entry>
int pick_entry(Entry* entries, int n) {
    for (int i = 0; i < n; ++i)
        if (!entries[i].texture) return i;
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (entries[i].last_use < entries[best].last_use) best = i;
    return best;
}

}  // namespace

// Finds a sprite's index texture by id alone, so new pixels under an id already cached would not
// be uploaded.
scene_gpu_texture_t* texture_view(present_scene* r, const SpriteTexture* t) {
    for (auto& e : r->textures)
        if (e.texture && e.id == t->id) {
            e.last_use = ++r->clock;
            return e.texture;
        }
    int i = pick_entry(r->textures, kIndexEntries);
    auto& e = r->textures[i];
    // Release nulls the pointer, so if creation fails the entry simply counts as empty. Eviction
    // can happen during a pass, as OpenGL lets draws already issued finish with a deleted texture.
    scene_gpu_release(r->gpu, &e.texture);
    e.texture =
        scene_gpu_texture(r->gpu, SCENE_TEX_INDEX, t->width, t->height, t->pixels, 2 * t->width);
    if (!e.texture) return nullptr;
    e.id = t->id;
    e.last_use = ++r->clock;
    return e.texture;
}

// Matches tables by their 256 bytes, not by address, so sprites with equal colour maps share one
// texture. The entry keeps its own copy to compare with.
scene_gpu_texture_t* lut_view(present_scene* r, const uint8_t* table) {
    for (auto& e : r->lookups)
        if (e.texture && std::memcmp(e.table, table, 256) == 0) {
            e.last_use = ++r->clock;
            return e.texture;
        }
    int i = pick_entry(r->lookups, kLookupEntries);
    auto& e = r->lookups[i];
    scene_gpu_release(r->gpu, &e.texture);
    e.texture = scene_gpu_texture(r->gpu, SCENE_TEX_LOOKUP, 256, 1, table, 256);
    if (!e.texture) return nullptr;
    std::memcpy(e.table, table, 256);
    e.last_use = ++r->clock;
    return e.texture;
}

}  // namespace scene_detail

using namespace scene_detail;

int present_scene_fail(const char* text) {
    std::lock_guard<std::mutex> lock(g_error_lock);
    std::snprintf(g_error, sizeof g_error, "%s", text ? text : "");
    g_failures += 1;
    return 0;
}

const char* present_scene_error() {
    return g_error;
}

uint32_t present_scene_failures() {
    std::lock_guard<std::mutex> lock(g_error_lock);
    return g_failures;
}

void present_scene_get_stats(present_scene_stats_t* out) {
    std::lock_guard<std::mutex> lock(g_stats_lock);
    *out = g_stats;
}

int present_scene_compile() {
    return scene_gpu_compile();
}

// Null and unknown names fall back to index 1, which is 800x600.
int present_scene_size_index(const char* name) {
    if (!name) return 1;
    for (int i = 0; i < kSceneSizes; ++i)
        if (std::strcmp(name, present_scene_sizes[i].name) == 0) return i;
    return 1;
}

namespace {

// Takes ownership of gpu: on failure it is destroyed here, directly or through
// present_scene_destroy.
present_scene* scene_on(scene_gpu_t* gpu) {
    if (!gpu) return nullptr;
    auto* r = new (std::nothrow) present_scene{};
    if (!r) {
        scene_gpu_destroy(gpu);
        return nullptr;
    }
    r->gpu = gpu;
    uint8_t ramp[256];
    // Maps each index to itself, so the two planes, which already hold final palette indices, can
    // go through the same pipeline as sprites.
    for (int i = 0; i < 256; ++i) ramp[i] = uint8_t(i);
    r->identity = scene_gpu_texture(gpu, SCENE_TEX_LOOKUP, 256, 1, ramp, 256);
    r->palette_tex = scene_gpu_texture(gpu, SCENE_TEX_PALETTE, 256, 1, nullptr, 0);
    r->picture_tex = scene_gpu_texture(gpu, SCENE_TEX_INDEX, 320, 200, nullptr, 0);
    r->foreign_tex = scene_gpu_texture(gpu, SCENE_TEX_INDEX, 320, 200, nullptr, 0);
    if (!r->identity || !r->palette_tex || !r->picture_tex || !r->foreign_tex) {
        present_scene_destroy(r);
        return nullptr;
    }
    return r;
}

// Describes a draw that stretches the whole 320x200 plane over the target. For filter 2 it sets
// scale[2] to 2, where draw_cmd uses 1 for sprites.
SceneDraw plane_block(int W, int H, int filter) {
    SceneDraw b{};
    b.quad[2] = float(W), b.quad[3] = float(H);
    b.dest[2] = 320, b.dest[3] = 200;
    b.win[2] = 320, b.win[3] = 200;
    b.clip[2] = 320, b.clip[3] = 200;
    b.scale[0] = float(W), b.scale[1] = float(H);
    b.scale[2] = filter == 2 ? 2.0f : filter == 1 ? 3.0f : 0.0f;
    return b;
}

// Draws one sprite, shifted by dx and dy guest pixels. It uses the enhanced texture when filter is
// 2 and slot is not negative, else the index texture with its colour map. Returns false only if
// one of those two textures could not be made.
bool draw_cmd(present_scene* r, const SceneSprite& s, int filter, int slot, float dx, float dy) {
    int W = r->target_w, H = r->target_h;
    int x0 = s.min_x, y0 = s.min_y, x1 = s.max_x, y1 = s.max_y;
    float test = 0;
    // A shifted sprite can reach past its box, so the box grows by one guest pixel on each side
    // but stays within 320x200: 10 to 100 becomes 9 to 101, while 0 and 320 stay.
    if (dx != 0 || dy != 0) {
        x0 = std::max(x0, 1) - 1, y0 = std::max(y0, 1) - 1;
        x1 = std::min(x1, 319) + 1, y1 = std::min(y1, 199) + 1;
        test = 1;
    }
    SceneDraw b{};
    // The quad is in target pixels, the other rectangles in guest pixels. At 1440x1080 guest
    // position (10, 10) maps to (45, 54).
    b.quad[0] = float(x0) * W / 320, b.quad[1] = float(y0) * H / 200;
    b.quad[2] = float(x1) * W / 320, b.quad[3] = float(y1) * H / 200;
    b.dest[0] = float(s.dst_x) + dx, b.dest[1] = float(s.dst_y) + dy;
    b.dest[2] = float(s.dst_w), b.dest[3] = float(s.dst_h);
    b.win[0] = float(s.canvas_x), b.win[1] = float(s.canvas_y);
    b.win[2] = float(s.src_w), b.win[3] = float(s.src_h);
    b.clip[0] = x0, b.clip[1] = y0, b.clip[2] = x1, b.clip[3] = y1;
    b.scale[0] = float(W), b.scale[1] = float(H);
    b.scale[3] = s.mirrored ? 1.0f : 0.0f;
    if (filter == 2 && slot >= 0) {
        const auto& e = r->enhanced_cache[slot];
        b.scale[2] = 1;
        b.enh[0] = float(e.factor);
        b.enh[1] = float(s.texture->width), b.enh[2] = float(s.texture->height);
        b.enh[3] = test;
        scene_gpu_draw(r->gpu, SCENE_PIPE_DRAW, &b, nullptr, nullptr, nullptr, e.texture);
        bump(&present_scene_stats_t::enhanced_drawn);
        return true;
    }
    scene_gpu_texture_t* index = texture_view(r, s.texture);
    scene_gpu_texture_t* lookup = index ? lut_view(r, s.colour_map) : nullptr;
    if (!index || !lookup) return false;
    b.scale[2] = filter == 1 ? 3.0f : filter == 2 ? 1.0f : 0.0f;
    b.enh[3] = test;
    scene_gpu_draw(r->gpu, SCENE_PIPE_SCENE, &b, index, lookup, r->palette_tex, nullptr);
    bump(&present_scene_stats_t::direct_drawn);
    return true;
}

}  // namespace

// The error text is cleared first so that text found afterwards comes from a later failure. A null
// device returns null without recording one.
present_scene* present_scene_create(void* device) {
    {
        std::lock_guard<std::mutex> lock(g_error_lock);
        g_error[0] = 0;
    }
    if (!device) return nullptr;
    present_scene_compile();
    return scene_on(scene_gpu_create(device));
}

present_scene* present_scene_create_headless() {
    {
        std::lock_guard<std::mutex> lock(g_error_lock);
        g_error[0] = 0;
    }
    present_scene_compile();
    return scene_on(scene_gpu_create_headless());
}

// Also cleans up a renderer that scene_on could not complete, since null textures are skipped. The
// layer goes last because releasing a texture needs it.
void present_scene_destroy(present_scene* r) {
    if (!r) return;
    for (auto& e : r->textures) scene_gpu_release(r->gpu, &e.texture);
    for (auto& e : r->lookups) scene_gpu_release(r->gpu, &e.texture);
    release_enhanced(r);
    scene_gpu_release(r->gpu, &r->target);
    scene_gpu_release(r->gpu, &r->foreign_tex);
    scene_gpu_release(r->gpu, &r->picture_tex);
    scene_gpu_release(r->gpu, &r->palette_tex);
    scene_gpu_release(r->gpu, &r->identity);
    scene_gpu_destroy(r->gpu);
    delete r;
}

// Needs a scene, a palette and a size of at least 320x200; displayed and pointer may be null. The
// returned texture belongs to the renderer and is released when a render asks for another size.
scene_gpu_texture_t* present_scene_render(present_scene* r, const present_scene_input* in) {
    if (!r || !in || !in->scene || !in->palette || in->width < 320 || in->height < 200) {
        present_scene_fail("scene input (invalid argument)");
        return nullptr;
    }
    const GuestScene* scene = in->scene;
    int W = in->width, H = in->height;
    if (!r->target || r->target_w != W || r->target_h != H) {
        scene_gpu_release(r->gpu, &r->target);
        // The size is stored only after creation succeeds, so a failure leaves no target and the
        // next render tries again.
        r->target_w = r->target_h = 0;
        r->target = scene_gpu_texture(r->gpu, SCENE_TEX_TARGET, W, H, nullptr, 0);
        if (!r->target) return nullptr;
        r->target_w = W;
        r->target_h = H;
    }
    uint32_t pal[256];
    // Forces every colour opaque: 0x00102030 becomes 0xFF102030.
    for (int i = 0; i < 256; ++i) pal[i] = in->palette[i] | 0xFF000000u;
    scene_gpu_upload(r->gpu, r->palette_tex, pal, 1024);

    // Cursor separation.
    const uint8_t* shown = in->displayed ? in->displayed : scene->screen;
    int32_t leftover = 0;
    // Only outcome 1 lets the cursor be drawn apart. Outcomes 2, 3 and 4 are counted, and the
    // cursor then stays in the planes as part of the displayed picture.
    uint32_t outcome = gs_cursor_select(scene, shown, in->overlay, &r->chosen, &leftover);
    if (outcome == 2) bump(&present_scene_stats_t::cursor_incomplete);
    if (outcome == 3) {
        std::lock_guard<std::mutex> lock(g_stats_lock);
        g_stats.cursor_leftover += 1;
        g_stats.leftover_pixels += uint64_t(leftover);
    }
    if (outcome == 4) bump(&present_scene_stats_t::cursor_unverified);
    bool apart = outcome == 1;
    // Capped at 8, the length of cursor_slots.
    int cursor_count = apart ? std::min(r->chosen.count, 8) : 0;

    // Picture and foreign planes.
    gs_clean_picture(scene, r->clean);
    // Bit 0x100 keeps colour 0 distinct from an entry of 0. A displayed pixel that differs from
    // the clean picture, say 0x2A, goes into both planes as 0x12A and so ends up above the
    // sprites. Pixels that match the separated cursor's mask are left out, or the cursor would
    // appear twice.
    for (int i = 0; i < kScreenSize; ++i) {
        r->picture[i] = uint16_t(scene->background[i] | 0x100);
        r->foreign[i] = scene->overdraw[i];
        if (shown[i] != r->clean[i] && (!apart || shown[i] != r->chosen.mask[i]))
            r->picture[i] = r->foreign[i] = uint16_t(shown[i] | 0x100);
    }
    scene_gpu_upload(r->gpu, r->picture_tex, r->picture, 640);
    scene_gpu_upload(r->gpu, r->foreign_tex, r->foreign, 640);
    r->render_count += 1;
    r->frame_pixels = 0;

    // Must come before the draws, which read sprite_slots and cursor_slots.
    assign_slots(r, in, r->chosen.sprites, cursor_count);

    scene_gpu_begin(r->gpu, r->target, W, H, 0, 1);
    SceneDraw plane = plane_block(W, H, in->filter);
    scene_gpu_draw(r->gpu, SCENE_PIPE_SCENE, &plane, r->picture_tex, r->identity, r->palette_tex,
                   nullptr);
    for (int i = 0; i < scene->sprite_count; ++i)
        if (!draw_cmd(r, scene->sprites[i], in->filter, r->sprite_slots[i], 0, 0)) {
            // Closes the pass on failure too, so the layer does not keep the target open.
            scene_gpu_finish(r->gpu);
            return nullptr;
        }
    scene_gpu_draw(r->gpu, SCENE_PIPE_SCENE, &plane, r->foreign_tex, r->identity, r->palette_tex,
                   nullptr);
    if (apart) {
        float dx = 0, dy = 0;
        if (in->pointer && in->filter != 0) {
            // Moves the cursor from the centre of its guest pixel towards the exact pointer, by
            // half a pixel at most. With chosen.x at 100, a pointer at 100.8 gives 0.3, and one at
            // 102 gives 1.5, clamped to 0.5.
            dx = std::clamp(in->pointer[0] - (float(r->chosen.x) + 0.5f), -0.5f, 0.5f);
            dy = std::clamp(in->pointer[1] - (float(r->chosen.y) + 0.5f), -0.5f, 0.5f);
            if (dx != 0 || dy != 0) bump(&present_scene_stats_t::cursor_offset);
        }
        for (int i = 0; i < cursor_count; ++i) {
            if (!draw_cmd(r, r->chosen.sprites[i], in->filter, r->cursor_slots[i], dx, dy)) {
                scene_gpu_finish(r->gpu);
                return nullptr;
            }
            bump(&present_scene_stats_t::cursor_sprites);
        }
    }
    scene_gpu_finish(r->gpu);
    return r->target;
}

// Returns 0 before the first successful render. The out array must hold target_w * target_h
// values.
int present_scene_readback(present_scene* r, uint32_t* out) {
    if (!r || !r->target) return 0;
    return scene_gpu_readback(r->gpu, r->target, r->target_w, r->target_h, out);
}

// Gives 0 by 0 for a null renderer or while there is no target.
void present_scene_target_size(const present_scene* r, int* w, int* h) {
    *w = r && r->target ? r->target_w : 0;
    *h = r && r->target ? r->target_h : 0;
}
