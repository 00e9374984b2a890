// The guest screen store: follows the game's traced sprite drawing into its 320 x 200
// back buffer and publishes each fully followed frame as a scene of shared, immutable
// sprite textures and picture planes, for the enhanced renderer and scene captures.
#pragma once

#include <cstdint>

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr int kScreenSize = kScreenW * kScreenH;
constexpr int kCursorSide = 50;
constexpr int kCursorSize = kCursorSide * kCursorSide;
constexpr int kMaxBlits = 256;
constexpr int kStoreLogEntries = 2097152;
constexpr int kBeforeArenaBytes = 2097152;
constexpr int kMaxCanvas = 64000;
constexpr int kTextureSlots = 256;

struct SpriteTexture {
    int32_t refcount;
    uint32_t id;
    uint64_t hash;
    int32_t width;
    int32_t height;
    uint8_t used[32];
    uint16_t pixels[1];  // width * height texels, allocated with the header
};

struct SceneSprite {
    SpriteTexture* texture;
    uint8_t colour_map[256];
    int32_t dst_x, dst_y, dst_w, dst_h;
    int32_t canvas_x, canvas_y;
    int32_t src_w, src_h;
    int32_t mirrored;
    int32_t min_x, min_y, max_x, max_y;
};

struct CursorSample {
    int32_t shown;
    int32_t x, y;
    uint8_t image[kCursorSize];
};

struct PresentCursor {
    int32_t x, y;
    const uint8_t* image;
    const uint8_t* saved;
};

struct GuestScene {
    uint32_t serial;
    int32_t sprite_count;
    SceneSprite sprites[kMaxBlits];
    uint8_t background[kScreenSize];
    uint16_t overdraw[kScreenSize];
    uint8_t screen[kScreenSize];
    int32_t cursor_state;
    CursorSample cursor;
    SceneSprite cursor_sprite;
    uint8_t under[kCursorSize];
};

struct GuestSceneStats {
    uint32_t blits_begun;
    uint32_t textures_created;
    uint32_t texture_hits;
    uint32_t presents;
    uint32_t untracked_presents;
    uint32_t untracked_by_reason[6];
    uint32_t cursor_changes;
    uint32_t cursor_separated;
    uint32_t cursor_unrestorable;
};

enum UntrackedReason {
    kReasonExternal = 0,
    kReasonNested = 1,
    kReasonLimits = 2,
    kReasonGeometry = 3,
    kReasonStores = 4,
    kReasonSource = 5,
};
extern const char* const gs_reason_words[6];

struct BlitStart {
    int32_t src_w, src_h, dst_w, dst_h;
    int32_t mirrored;
    int32_t dst_x, dst_y;
    const uint8_t* colour_table;
    const uint8_t* back_buffer;
    int32_t map_mask;
};

struct BlitSource {
    const uint8_t* data;
    uint64_t size;
    int32_t canvas_w;
    int32_t canvas_x, canvas_y;
};

struct CursorOverlay {
    int32_t count;
    SceneSprite sprites[8];
    uint8_t mask[kScreenSize];
    int32_t x, y;
};

// Writers: the game thread.
int gs_blit_begin(const BlitStart* start);
void gs_store(uint32_t offset, uint8_t colour, int32_t length);
void gs_blit_end(const BlitSource* origin);
void gs_untracked();
void gs_present_with_cursor(const uint8_t* screen, const PresentCursor* drawn_cursor);
void gs_present(const uint8_t* screen);
// Empties the store. The frame being traced and the arenas belong to the game thread:
// called from another thread, their part of the reset is carried out by the game
// thread's next store call, so a trace in progress never writes into freed memory.
void gs_reset();

// Readers: any thread.
int gs_acquire(GuestScene* out, uint32_t last_serial);
void gs_release(GuestScene* scene);
GuestSceneStats* gs_get_stats(GuestSceneStats* out);
void gs_raster(const GuestScene* scene, uint8_t* out);

// Cursor overlay and selection.
void gs_cursor_update(const CursorSample* sample);
int gs_overlay_acquire(CursorOverlay* out);
void gs_overlay_release(CursorOverlay* out);
void gs_clean_picture(const GuestScene* scene, uint8_t* out);
uint32_t gs_cursor_select(const GuestScene* scene, const uint8_t* displayed,
                          const CursorOverlay* overlay, CursorOverlay* chosen, int32_t* leftover);

// Scene capture file ("MBSCENE0").
int32_t gs_write_scene(const char* path, const uint8_t* displayed);

// Live texture count (textures allocated and not yet freed); for leak checks.
int gs_live_textures();
