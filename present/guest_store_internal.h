// State and helpers the guest screen store shares with its cursor overlay and the scene
// capture writer.
#pragma once

#include <atomic>
#include <mutex>

#include "present/guest_store.h"

namespace gs_detail {

extern std::mutex g_lock;

// Published state and the cursor overlay, under g_lock.
extern GuestScene g_published;
extern bool g_have_published;
extern CursorSample g_cursor;
extern SceneSprite g_overlay[8];
extern int32_t g_overlay_count;
extern uint8_t g_overlay_mask[kScreenSize];

extern std::atomic<uint32_t> g_stats[14];
enum StatIndex {
    kBlitsBegun,
    kTexturesCreated,
    kTextureHits,
    kPresents,
    kUntrackedPresents,
    kUntrackedReason0,
    kCursorChanges = kUntrackedReason0 + 6,
    kCursorSeparated,
    kCursorUnrestorable,
};
inline void count(int i) {
    g_stats[i].fetch_add(1, std::memory_order_relaxed);
}

// Texture references; both take g_lock themselves unless told it is held.
void add_ref_locked(SpriteTexture* t);
void drop_ref_locked(SpriteTexture* t);
void drop_ref(SpriteTexture* t);
SpriteTexture* texture_for(uint64_t hash, int32_t width, int32_t height);
int cursor_sprite(const CursorSample* sample, SceneSprite* out);

// The cursor rectangle of a cursor at (x, y), clipped to the screen: columns c0..c1 and
// rows r0..r1, upper bounds exclusive (empty when c0 >= c1 or r0 >= r1).
struct CursorRect {
    int c0, c1, r0, r1;
    bool empty() const { return c0 >= c1 || r0 >= r1; }
};
CursorRect cursor_rect(int x, int y);

constexpr uint64_t kKeySeed = 0x14650FB0739D0383ull;
constexpr uint64_t kKeyPrime = 0x100000001B3ull;

}  // namespace gs_detail
