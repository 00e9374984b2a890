/*
 * Records how the game composes each 320 by 200 frame and publishes it as a scene of background,
 * sprites and leftover pixels. For each blit the game thread calls gs_blit_begin, gs_store for the
 * writes and gs_blit_end, then a present call once per frame. Tracing state belongs to that thread
 * alone, while the published scene and texture cache are shared under g_lock. Readers take a
 * counted copy with gs_acquire, may draw it with gs_raster and give it back with gs_release.
 * Anything that cannot be traced marks the frame untracked, and its present withdraws the scene
 * instead of publishing a wrong one.
 */
#include "present/guest_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "present/guest_store_internal.h"
#include "present/sprite_rle.h"

const char* const gs_reason_words[6] = {"external", "nested", "limits",
                                        "geometry", "stores", "source"};

namespace gs_detail {

// Guards the published scene, the texture cache and the reference counts of shared textures. It is
// not recursive: functions ending in _locked expect it held, while drop_ref, texture_for and
// clear_frame may take it themselves.
std::mutex g_lock;
GuestScene g_published;
bool g_have_published;
CursorSample g_cursor;
SceneSprite g_overlay[8];
int32_t g_overlay_count;
uint8_t g_overlay_mask[kScreenSize];
// gs_get_stats copies these as one block, so their number must match the 32-bit fields of
// GuestSceneStats.
std::atomic<uint32_t> g_stats[14];

namespace {

// One blit, with its slices of the two arenas: store_count entries of g_stores from first_store,
// and clip_w by clip_h saved pixels of g_before from before_offset. Screen pixel (x, y) was saved
// at before_offset + (y - clip_y) * clip_w + x - clip_x.
struct TracedBlit {
    SceneSprite sprite;
    uint32_t first_store;
    int32_t store_count;
    uint32_t before_offset;
    int32_t clip_x, clip_y, clip_w, clip_h;
};

// A slot owns one reference to its texture; stamp is the g_clock value of its last use and decides
// eviction.
struct CacheSlot {
    SpriteTexture* texture;
    uint64_t stamp;
};

// Game thread only.
TracedBlit g_blits[kMaxBlits];
// Counts finished blits only. While one is open it sits at g_blits[g_blit_count] and is kept only
// if gs_blit_end accepts it.
int g_blit_count;
uint32_t* g_stores;
int64_t g_store_count;
uint8_t* g_before;
int64_t g_before_used;
bool g_open;
bool g_untracked;
int g_reason;
// Hands decoded texels to texture_for, which copies them out on a cache miss. Blits and the cursor
// share it, so it must be used before the next decode.
uint16_t g_scratch[kMaxCanvas];
uint8_t m_touched[kScreenSize], m_first_before[kScreenSize], m_last_written[kScreenSize],
    m_clean[kScreenSize], m_under[kCursorSize];
uint32_t g_next_id = 1;

// Under g_lock.
CacheSlot g_cache[kTextureSlots];
uint64_t g_clock;
uint32_t g_serial;

std::atomic<int> g_live_textures;

// A reset asked for by another thread while the game thread may be tracing: the game
// thread carries out the frame part at its next store call.
std::atomic<bool> g_frame_reset_pending;
// A default id means no writer has run yet; gs_reset then acts as if it were on the game thread.
std::atomic<std::thread::id> g_writer;

// Keeps the first reason only, since later failures in a frame often follow from it.
void untrack(int reason) {
    if (!g_untracked) {
        g_untracked = true;
        g_reason = reason;
    }
}

// Drops the frame's texture references and empties the arenas without freeing them. It must run
// without g_lock, because drop_ref takes it.
void clear_frame() {
    for (int i = 0; i < g_blit_count; ++i) {
        drop_ref(g_blits[i].sprite.texture);
        g_blits[i].sprite.texture = nullptr;
    }
    g_blit_count = 0;
    g_store_count = 0;
    g_before_used = 0;
    g_open = false;
    g_untracked = false;
}

void free_arenas() {
    std::free(g_stores);
    std::free(g_before);
    g_stores = nullptr;
    g_before = nullptr;
}

// Every writer enters through here: it records the game thread and applies a reset
// that another thread left pending.
void writer_entry() {
    g_writer.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // The plain load keeps the common case cheap, as this runs for each store. The acquiring
    // exchange pairs with the release in gs_reset.
    if (g_frame_reset_pending.load(std::memory_order_relaxed) &&
        g_frame_reset_pending.exchange(false, std::memory_order_acquire)) {
        clear_frame();
        free_arenas();
    }
}

// Allocates on first use and again after a reset. If one allocation fails the other is kept, and
// the next call retries only the missing one.
bool ensure_arenas() {
    if (!g_stores) g_stores = static_cast<uint32_t*>(std::malloc(size_t(kStoreLogEntries) * 4));
    if (!g_before) g_before = static_cast<uint8_t*>(std::malloc(kBeforeArenaBytes));
    return g_stores && g_before;
}

// Gives up the published scene's references. Readers holding an acquired copy keep their textures
// through their own references.
void withdraw_locked() {
    if (!g_have_published) return;
    for (int i = 0; i < g_published.sprite_count; ++i)
        drop_ref_locked(g_published.sprites[i].texture);
    drop_ref_locked(g_published.cursor_sprite.texture);
    g_published.sprite_count = 0;
    g_published.cursor_sprite.texture = nullptr;
    g_have_published = false;
}

// Folds bytes into a key by xor and then multiply, so their order matters.
uint64_t key_step(uint64_t k, const uint8_t* bytes, int64_t n) {
    for (int64_t i = 0; i < n; ++i) k = (k ^ bytes[i]) * kKeyPrime;
    return k;
}

}  // namespace

// The part of the cursor square that lies on the screen, ends excluded. The square starts 10
// pixels left of and above the position: x = 100 gives columns 90 to 140, x = 5 gives 0 to 45, and
// x = 300 gives 290 to 320.
CursorRect cursor_rect(int x, int y) {
    return {std::max(x, 10) - 10, std::min(x, 280) + 40, std::max(y, 10) - 10,
            std::min(y, 160) + 40};
}

void add_ref_locked(SpriteTexture* t) {
    if (t) t->refcount += 1;
}

// Frees the texture with its last reference; null is ignored.
void drop_ref_locked(SpriteTexture* t) {
    if (t && --t->refcount == 0) {
        std::free(t);
        g_live_textures.fetch_sub(1, std::memory_order_relaxed);
    }
}

void drop_ref(SpriteTexture* t) {
    if (!t) return;
    std::lock_guard<std::mutex> lock(g_lock);
    drop_ref_locked(t);
}

// Returns the texture for this key and size with one reference for the caller, or null when memory
// runs out. On a miss it builds one from g_scratch, which must already hold width * height texels.
// Only the game thread may call it, since g_scratch and g_next_id have no lock.
SpriteTexture* texture_for(uint64_t hash, int32_t width, int32_t height) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (CacheSlot& s : g_cache) {
            SpriteTexture* t = s.texture;
            if (t && t->hash == hash && t->width == width && t->height == height) {
                s.stamp = ++g_clock;
                t->refcount += 1;
                count(kTextureHits);
                return t;
            }
        }
    }
    size_t texels = size_t(width) * size_t(height);
    // Header and texels share one block, so a single free releases both.
    auto* t = static_cast<SpriteTexture*>(
        std::malloc(offsetof(SpriteTexture, pixels) + texels * sizeof(uint16_t)));
    if (!t) return nullptr;
    g_live_textures.fetch_add(1, std::memory_order_relaxed);
    // One reference for the cache slot and one for the caller. No lock is needed yet, as no other
    // thread can see the texture.
    t->refcount = 2;
    t->id = g_next_id++;
    t->hash = hash;
    t->width = width;
    t->height = height;
    std::memset(t->used, 0, sizeof t->used);
    std::memcpy(t->pixels, g_scratch, texels * sizeof(uint16_t));
    // Sets one bit per colour that occurs: 37 sets bit 5 of byte 4. Transparent texels are 0 and
    // so set the bit of colour 0.
    for (size_t i = 0; i < texels; ++i) {
        unsigned v = t->pixels[i] & 0xFF;
        t->used[v >> 3] |= uint8_t(1u << (v & 7));
    }
    std::lock_guard<std::mutex> lock(g_lock);
    int slot = -1;
    for (int i = 0; i < kTextureSlots && slot < 0; ++i)
        if (!g_cache[i].texture) slot = i;
    // With no free slot the least recently used one is replaced. Its texture lives on while a blit
    // or scene still refers to it.
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < kTextureSlots; ++i)
            if (g_cache[i].stamp < g_cache[slot].stamp) slot = i;
    }
    drop_ref_locked(g_cache[slot].texture);
    g_cache[slot].texture = t;
    g_cache[slot].stamp = ++g_clock;
    count(kTexturesCreated);
    return t;
}

// Crops the cursor image to its nonzero pixels and makes a sprite of it. Returns 0 with out zeroed
// when the cursor is hidden, blank, off the screen or has no texture.
int cursor_sprite(const CursorSample* s, SceneSprite* out) {
    std::memset(out, 0, sizeof *out);
    int cmin = kCursorSide, cmax = -1, rmin = kCursorSide, rmax = -1;
    for (int r = 0; r < kCursorSide; ++r)
        for (int c = 0; c < kCursorSide; ++c)
            if (s->image[r * kCursorSide + c]) {
                cmin = std::min(cmin, c), cmax = std::max(cmax, c);
                rmin = std::min(rmin, r), rmax = std::max(rmax, r);
            }
    if (!s->shown || cmax < 0) return 0;
    int left = s->x - 10 + cmin, top = s->y - 10 + rmin;
    int w = cmax - cmin + 1, h = rmax - rmin + 1;
    if (left > 319 || top > 199 || left + w <= 0 || top + h <= 0) return 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint8_t v = s->image[(rmin + j) * kCursorSide + cmin + i];
            // Bit 8 marks an opaque texel; 0 is transparent.
            g_scratch[j * w + i] = v ? uint16_t(0x100 | v) : 0;
        }
    uint64_t k = kKeySeed ^ (uint64_t(uint32_t(w)) << 32 | uint32_t(h));
    k = key_step(k, s->image, kCursorSize);
    k ^= uint64_t(cmin) << 48 | uint64_t(rmin) << 40;
    SpriteTexture* t = texture_for(k, w, h);
    if (!t) return 0;
    out->texture = t;
    // The image already holds final colours, so the map changes nothing.
    for (int i = 0; i < 256; ++i) out->colour_map[i] = uint8_t(i);
    out->dst_x = left, out->dst_y = top, out->dst_w = w, out->dst_h = h;
    out->src_w = w, out->src_h = h;
    out->min_x = std::max(left, 0), out->min_y = std::max(top, 0);
    out->max_x = std::min(left + w, 320), out->max_y = std::min(top + h, 200);
    return 1;
}

}  // namespace gs_detail

using namespace gs_detail;

// Opens a trace for one blit and saves the pixels it may cover. Returns 1 when tracing; 0 means
// the frame is untracked, and further blits are refused until a present or reset clears that.
int gs_blit_begin(const BlitStart* s) {
    writer_entry();
    count(kBlitsBegun);
    if (g_untracked) return 0;
    int x0 = std::max(s->dst_x, 0), y0 = std::max(s->dst_y, 0);
    // Added in 64 bits so that a large position plus width cannot overflow before the clamp to the
    // screen.
    int x1 = int(std::min<int64_t>(int64_t(s->dst_x) + s->dst_w, 320));
    int y1 = int(std::min<int64_t>(int64_t(s->dst_y) + s->dst_h, 200));
    int reason = -1;
    if (g_open)
        reason = kReasonNested;
    else if (s->src_w <= 0 || s->src_h <= 0 || s->dst_w <= 0 || s->dst_h <= 0 || x1 - x0 <= 0 ||
             y1 - y0 <= 0)
        reason = kReasonGeometry;
    else if (g_blit_count >= kMaxBlits || !ensure_arenas() ||
             g_before_used + int64_t(x1 - x0) * (y1 - y0) > kBeforeArenaBytes)
        reason = kReasonLimits;
    if (reason >= 0) {
        untrack(reason);
        return 0;
    }
    TracedBlit& b = g_blits[g_blit_count];
    b.sprite.texture = nullptr;
    // A mask of 0 stands for 255. With a mask of 15, colour 37 takes table entry 5, so the first
    // 16 entries repeat.
    int m = s->map_mask ? s->map_mask : 255;
    for (int i = 0; i < 256; ++i) b.sprite.colour_map[i] = s->colour_table[i & m];
    b.sprite.dst_x = s->dst_x, b.sprite.dst_y = s->dst_y;
    b.sprite.dst_w = s->dst_w, b.sprite.dst_h = s->dst_h;
    b.sprite.canvas_x = b.sprite.canvas_y = 0;
    b.sprite.src_w = s->src_w, b.sprite.src_h = s->src_h;
    b.sprite.mirrored = s->mirrored ? 1 : 0;
    // Starts as an inside-out box, so the first store sets all four bounds.
    b.sprite.min_x = 320, b.sprite.min_y = 200, b.sprite.max_x = 0, b.sprite.max_y = 0;
    b.first_store = uint32_t(g_store_count);
    b.store_count = 0;
    b.before_offset = uint32_t(g_before_used);
    b.clip_x = x0, b.clip_y = y0, b.clip_w = x1 - x0, b.clip_h = y1 - y0;
    // Must happen before the blit draws: these copies are the only record of what lay underneath.
    for (int r = y0; r < y1; ++r) {
        std::memcpy(g_before + g_before_used, s->back_buffer + r * 320 + x0, size_t(x1 - x0));
        g_before_used += x1 - x0;
    }
    g_open = true;
    return 1;
}

// Logs a run of length pixels from offset, which is row * 320 + column. Runs outside an open blit
// are ignored; a pixel beyond the blit's clip window or a full log makes the frame untracked.
void gs_store(uint32_t offset, uint8_t colour, int32_t length) {
    writer_entry();
    if (!g_open || length <= 0) return;
    TracedBlit& b = g_blits[g_blit_count];
    bool full = false;
    bool ok = offset <= 63999;
    for (int32_t i = 0; ok && i < length; ++i) {
        uint64_t p = uint64_t(offset) + uint64_t(i);
        int col = int(p % 320), row = int(p / 320);
        if (p >= uint64_t(kScreenSize) || col < b.clip_x || col >= b.clip_x + b.clip_w ||
            row < b.clip_y || row >= b.clip_y + b.clip_h) {
            ok = false;
        } else if (g_store_count >= kStoreLogEntries) {
            ok = false;
            full = true;
        } else {
            // Position in the upper 24 bits, colour in the low 8: offset 3210 (row 10, column 10)
            // with colour 5 is stored as 821765.
            g_stores[g_store_count++] = uint32_t(p) << 8 | colour;
            b.store_count += 1;
            SceneSprite& s = b.sprite;
            s.min_x = std::min(s.min_x, col), s.min_y = std::min(s.min_y, row);
            s.max_x = std::max(s.max_x, col + 1), s.max_y = std::max(s.max_y, row + 1);
        }
    }
    if (!ok) untrack(full ? kReasonLimits : kReasonStores);
}

// Closes the blit and attaches the texture decoded from its source. A blit without stores is
// dropped without marking the frame.
void gs_blit_end(const BlitSource* o) {
    writer_entry();
    if (!g_open) return;
    g_open = false;
    if (g_untracked) return;
    TracedBlit& b = g_blits[g_blit_count];
    if (b.store_count == 0) return;
    // Decodes only as far as the sprite reaches. A 20 by 8 sprite at (10, 5) on a canvas 100 wide
    // needs 13 rows and 100 * 12 + 10 + 20 = 1230 pixels.
    int64_t rows = int64_t(o->canvas_y) + b.sprite.src_h;
    int64_t r = -1;
    if (o->canvas_w >= 1 && o->canvas_x >= 0 && o->canvas_y >= 0 &&
        int64_t(o->canvas_x) + b.sprite.src_w <= o->canvas_w &&
        int64_t(o->canvas_w) * rows <= kMaxCanvas) {
        uint64_t limit = uint64_t(o->canvas_w) * uint64_t(rows - 1) + uint64_t(o->canvas_x) +
                         uint64_t(b.sprite.src_w);
        r = mb_sprite_decode_prefix(o->data, o->size, o->canvas_w, int32_t(rows), limit, g_scratch);
    }
    if (r < 0) {
        untrack(kReasonSource);
        return;
    }
    // The key covers the canvas size and the first r source bytes, so equal bytes read at another
    // width get their own texture.
    uint64_t k = kKeySeed ^ (uint64_t(uint32_t(o->canvas_w)) << 32 | uint32_t(rows));
    for (int64_t i = 0; i < r; ++i) k = (k ^ o->data[i]) * kKeyPrime;
    SpriteTexture* t = texture_for(k, o->canvas_w, int32_t(rows));
    if (!t) {
        untrack(kReasonLimits);
        return;
    }
    b.sprite.texture = t;
    b.sprite.canvas_x = o->canvas_x;
    b.sprite.canvas_y = o->canvas_y;
    // Only now does the blit count; its slot holds the texture reference until present or
    // clear_frame.
    g_blit_count += 1;
}

void gs_untracked() {
    writer_entry();
    untrack(kReasonExternal);
}

void gs_present(const uint8_t* screen) {
    gs_present_with_cursor(screen, nullptr);
}

// Ends the frame: either publishes the traced blits as a new scene, or withdraws the old one when
// the frame was untracked or a blit is still open, which counts as nested.
void gs_present_with_cursor(const uint8_t* screen, const PresentCursor* cur) {
    writer_entry();
    count(kPresents);
    if (g_untracked || g_open) {
        count(kUntrackedPresents);
        count(kUntrackedReason0 + (g_untracked ? g_reason : kReasonNested));
        clear_frame();
        std::lock_guard<std::mutex> lock(g_lock);
        withdraw_locked();
        return;
    }
    // Replays the log in order to find, per pixel, the colour before the first blit and the last
    // colour written. If 3 lay there and two blits wrote 7 and then 9, this keeps 3 and 9.
    std::memset(m_touched, 0, sizeof m_touched);
    for (int i = 0; i < g_blit_count; ++i) {
        const TracedBlit& b = g_blits[i];
        for (int32_t e = 0; e < b.store_count; ++e) {
            uint32_t entry = g_stores[b.first_store + uint32_t(e)];
            uint32_t p = entry >> 8;
            if (!m_touched[p]) {
                m_touched[p] = 1;
                m_first_before[p] =
                    g_before[b.before_offset +
                             uint32_t(int(p / 320) - b.clip_y) * uint32_t(b.clip_w) +
                             uint32_t(int(p % 320) - b.clip_x)];
            }
            m_last_written[p] = uint8_t(entry & 0xFF);
        }
    }
    int state = 0;
    CursorSample sample{};
    SceneSprite sprite{};
    std::memset(m_under, 0, sizeof m_under);
    if (cur) {
        CursorRect rc = cursor_rect(cur->x, cur->y);
        if (!rc.empty()) {
            int opaque = 0;
            bool mismatch = false;
            // saved is packed to the visible rectangle and walked by j, while image is the full
            // square indexed by i. At x = 5 the first visible pixel of a row is image column 5,
            // though j starts at 0.
            int j = 0;
            for (int row = rc.r0; row < rc.r1; ++row)
                for (int col = rc.c0; col < rc.c1; ++col, ++j) {
                    int i = (row - cur->y + 10) * kCursorSide + (col - cur->x + 10);
                    uint8_t v = cur->image[i];
                    uint8_t should = v ? v : cur->saved[j];
                    if (v) {
                        ++opaque;
                        m_under[i] = cur->saved[j];
                    }
                    // The cursor can be lifted off only if the screen shows exactly its image over
                    // the saved pixels. One differing pixel gives state 2, and the cursor then
                    // stays part of the picture.
                    if (screen[row * 320 + col] != should) mismatch = true;
                }
            if (opaque > 0) {
                if (mismatch) {
                    state = 2;
                    count(kCursorUnrestorable);
                } else {
                    state = 1;
                    count(kCursorSeparated);
                    sample.shown = 1;
                    sample.x = cur->x;
                    sample.y = cur->y;
                    std::memcpy(sample.image, cur->image, kCursorSize);
                    cursor_sprite(&sample, &sprite);
                }
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        withdraw_locked();
        GuestScene& s = g_published;
        s.serial = ++g_serial;
        s.sprite_count = g_blit_count;
        for (int i = 0; i < g_blit_count; ++i) {
            // The reference moves to the published scene; clearing the pointer keeps it from being
            // dropped twice.
            s.sprites[i] = g_blits[i].sprite;
            g_blits[i].sprite.texture = nullptr;
        }
        std::memcpy(s.screen, screen, kScreenSize);
        s.cursor_state = state;
        s.cursor = state == 1 ? sample : CursorSample{};
        s.cursor_sprite = state == 1 ? sprite : SceneSprite{};
        // Becomes the screen without the cursor: in state 1 the saved pixels replace the opaque
        // cursor pixels below.
        std::memcpy(m_clean, screen, kScreenSize);
        if (state == 1) {
            std::memcpy(s.under, m_under, kCursorSize);
            CursorRect rc = cursor_rect(cur->x, cur->y);
            for (int row = rc.r0; row < rc.r1; ++row)
                for (int col = rc.c0; col < rc.c1; ++col) {
                    int i = (row - cur->y + 10) * kCursorSide + (col - cur->x + 10);
                    if (cur->image[i]) m_clean[row * 320 + col] = m_under[i];
                }
        } else {
            std::memset(s.under, 0, kCursorSize);
        }
        std::memcpy(s.background, m_clean, kScreenSize);
        std::memset(s.overdraw, 0, sizeof s.overdraw);
        // If the clean pixel equals the last traced write, the sprites explain it and the
        // background takes what lay below them. Otherwise something drew later, and overdraw keeps
        // the colour. With 3 below and 9 written, a clean 9 gives background 3, while a clean 4
        // gives overdraw 0x104; the extra bit keeps colour 0 distinct from none.
        for (int p = 0; p < kScreenSize; ++p) {
            if (!m_touched[p]) continue;
            if (m_clean[p] == m_last_written[p])
                s.background[p] = m_first_before[p];
            else
                s.overdraw[p] = uint16_t(0x100 | m_clean[p]);
        }
        g_have_published = true;
    }
    // Resetting the counters is enough, since the texture references now belong to the scene.
    g_blit_count = 0;
    g_store_count = 0;
    g_before_used = 0;
}

// Clears everything shared at once, but leaves the frame and arenas to the game thread when called
// from another one, because that thread uses them without a lock.
void gs_reset() {
    bool game_thread = g_writer.load(std::memory_order_relaxed) == std::thread::id() ||
                       g_writer.load(std::memory_order_relaxed) == std::this_thread::get_id();
    if (game_thread) {
        g_frame_reset_pending.store(false, std::memory_order_relaxed);
        clear_frame();
    } else {
        g_frame_reset_pending.store(true, std::memory_order_release);
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (CacheSlot& s : g_cache) {
            drop_ref_locked(s.texture);
            s.texture = nullptr;
        }
        withdraw_locked();
        for (int i = 0; i < g_overlay_count; ++i) drop_ref_locked(g_overlay[i].texture);
        g_overlay_count = 0;
        std::memset(g_overlay, 0, sizeof g_overlay);
        std::memset(g_overlay_mask, 0, sizeof g_overlay_mask);
        g_cursor = CursorSample{};
        for (auto& c : g_stats) c.store(0, std::memory_order_relaxed);
        g_serial = 0;
    }
    if (game_thread) free_arenas();
}

// Copies the scene and adds a reference per texture; returns 0 when nothing is published or
// last_serial is current. out is overwritten, so a scene it still holds must be released first.
int gs_acquire(GuestScene* out, uint32_t last_serial) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_have_published || g_published.serial == last_serial) return 0;
    std::memcpy(out, &g_published, sizeof *out);
    for (int i = 0; i < out->sprite_count; ++i) add_ref_locked(out->sprites[i].texture);
    add_ref_locked(out->cursor_sprite.texture);
    return 1;
}

// Leaves the scene without textures, so a second release does nothing.
void gs_release(GuestScene* scene) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < scene->sprite_count; ++i) drop_ref_locked(scene->sprites[i].texture);
    drop_ref_locked(scene->cursor_sprite.texture);
    scene->sprite_count = 0;
    scene->cursor_sprite.texture = nullptr;
}

// Counters are read one by one, so they may belong to slightly different moments.
GuestSceneStats* gs_get_stats(GuestSceneStats* out) {
    uint32_t v[14];
    for (int i = 0; i < 14; ++i) v[i] = g_stats[i].load(std::memory_order_relaxed);
    static_assert(sizeof(GuestSceneStats) == sizeof v);
    std::memcpy(out, v, sizeof v);
    return out;
}

// Rebuilds the picture in software: background, sprites in blit order, then overdraw. The cursor
// sprite is not drawn.
void gs_raster(const GuestScene* s, uint8_t* out) {
    std::memcpy(out, s->background, kScreenSize);
    for (int i = 0; i < s->sprite_count; ++i) {
        const SceneSprite& sp = s->sprites[i];
        const SpriteTexture* t = sp.texture;
        if (!t || sp.dst_w <= 0 || sp.dst_h <= 0) continue;
        // Source step in 16.16 fixed point. The added 1 makes up for the rounded division: with 3
        // texels over 9 pixels, pixel 3 gives 21846 * 3 >> 16 = 1, where 21845 would give 0. The
        // clamp below catches the overshoot, as with 1 texel over 1000 pixels.
        uint32_t sy = uint32_t(int64_t(sp.src_h) * 65536 / sp.dst_h) + 1;
        uint32_t sx = uint32_t(int64_t(sp.src_w) * 65536 / sp.dst_w) + 1;
        for (int y = std::max(sp.min_y, sp.dst_y); y < std::min(sp.max_y, sp.dst_y + sp.dst_h);
             ++y) {
            int r = std::min(int((uint64_t(y - sp.dst_y) * sy) >> 16), sp.src_h - 1);
            for (int x = std::max(sp.min_x, sp.dst_x); x < std::min(sp.max_x, sp.dst_x + sp.dst_w);
                 ++x) {
                int c = std::min(int((uint64_t(x - sp.dst_x) * sx) >> 16), sp.src_w - 1);
                if (sp.mirrored) c = sp.src_w - 1 - c;
                uint16_t texel = t->pixels[(sp.canvas_y + r) * t->width + sp.canvas_x + c];
                if (texel) out[y * 320 + x] = sp.colour_map[texel & 0xFF];
            }
        }
    }
    for (int p = 0; p < kScreenSize; ++p)
        if (s->overdraw[p]) out[p] = uint8_t(s->overdraw[p] & 0xFF);
}

// Counts allocated textures, whether held by the cache, a blit or a scene.
int gs_live_textures() {
    return g_live_textures.load(std::memory_order_relaxed);
}
