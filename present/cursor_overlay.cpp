// The cursor overlay (the game's latest cursor sample as a one-sprite overlay with a
// screen mask) and the choice of the cursor that explains the displayed picture.
#include <cstring>

#include "present/guest_store.h"
#include "present/guest_store_internal.h"

using namespace gs_detail;

namespace {

// Image pixel (10, 10) sits on the cursor position: with x = 100, screen column 90 reads image
// column 0. Cells outside the rectangle stay as they are, so both callers zero the mask first; a
// mask value of 0 means no cursor pixel.
void fill_mask(uint8_t* mask, int x, int y, const uint8_t* image) {
    CursorRect rc = cursor_rect(x, y);
    for (int row = rc.r0; row < rc.r1; ++row)
        for (int col = rc.c0; col < rc.c1; ++col)
            mask[row * 320 + col] = image[(row - y + 10) * kCursorSide + (col - x + 10)];
}

// Splits a linear offset into row and column: p = 650 is row 2, column 10. Right and bottom edges
// are exclusive.
bool in_rect(const CursorRect& rc, int p) {
    int row = p / 320, col = p % 320;
    return !rc.empty() && col >= rc.c0 && col < rc.c1 && row >= rc.r0 && row < rc.r1;
}

}  // namespace

// Swaps the stored cursor, its sprite and its mask under one lock, so gs_overlay_acquire gets a
// matching set. A sample equal to the stored one returns before it is counted.
void gs_cursor_update(const CursorSample* s) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (s->shown == g_cursor.shown && s->x == g_cursor.x && s->y == g_cursor.y &&
            std::memcmp(s->image, g_cursor.image, kCursorSize) == 0)
            return;
    }
    count(kCursorChanges);
    SceneSprite sprite;
    int made = cursor_sprite(s, &sprite);
    std::lock_guard<std::mutex> lock(g_lock);
    g_cursor = *s;
    // The overlay holds one reference per sprite. The new sprite's reference is taken over from
    // cursor_sprite, hence no add here.
    for (int i = 0; i < g_overlay_count; ++i) drop_ref_locked(g_overlay[i].texture);
    g_overlay_count = 0;
    std::memset(g_overlay_mask, 0, sizeof g_overlay_mask);
    if (made) {
        g_overlay[0] = sprite;
        g_overlay_count = 1;
        fill_mask(g_overlay_mask, s->x, s->y, s->image);
    }
}

// The reference is added under the same lock as the copy, which keeps the texture alive across a
// later gs_cursor_update. With count 0, the sprites and mask in out are not written.
int gs_overlay_acquire(CursorOverlay* out) {
    std::lock_guard<std::mutex> lock(g_lock);
    out->count = g_overlay_count;
    out->x = g_cursor.x;
    out->y = g_cursor.y;
    if (g_overlay_count == 1) {
        out->sprites[0] = g_overlay[0];
        std::memcpy(out->mask, g_overlay_mask, kScreenSize);
        add_ref_locked(out->sprites[0].texture);
    }
    return out->count;
}

void gs_overlay_release(CursorOverlay* out) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < out->count; ++i) drop_ref_locked(out->sprites[i].texture);
    out->count = 0;
}

void gs_clean_picture(const GuestScene* s, uint8_t* out) {
    std::memcpy(out, s->screen, kScreenSize);
    if (s->cursor_state != 1) return;
    int x = s->cursor.x, y = s->cursor.y;
    CursorRect rc = cursor_rect(x, y);
    for (int row = rc.r0; row < rc.r1; ++row)
        for (int col = rc.c0; col < rc.c1; ++col) {
            int i = (row - y + 10) * kCursorSide + (col - x + 10);
            if (s->cursor.image[i]) out[row * 320 + col] = s->under[i];
        }
}

// Tries the overlay first, then the scene's own cursor. Returns 1 when a candidate explains the
// picture, 3 when it matches but other pixels near it differ, 2 when candidates were only
// rejected, 0 when there was none and 4 for cursor state 2. Only a return of 1 leaves chosen
// filled, and its texture reference is borrowed, not added.
uint32_t gs_cursor_select(const GuestScene* s, const uint8_t* displayed,
                          const CursorOverlay* overlay, CursorOverlay* chosen, int32_t* leftover) {
    *leftover = 0;
    chosen->count = 0;
    if (s->cursor_state == 2) return 4;
    static thread_local uint8_t clean[kScreenSize];
    gs_clean_picture(s, clean);
    uint32_t result = 0;
    for (int candidate = 0; candidate < 2; ++candidate) {
        if (candidate == 0) {
            if (!overlay || overlay->count == 0) continue;
            std::memcpy(chosen, overlay, sizeof *chosen);
        } else {
            if (s->cursor_state != 1 || !s->cursor_sprite.texture) continue;
            chosen->count = 1;
            chosen->sprites[0] = s->cursor_sprite;
            chosen->x = s->cursor.x;
            chosen->y = s->cursor.y;
            std::memset(chosen->mask, 0, kScreenSize);
            fill_mask(chosen->mask, s->cursor.x, s->cursor.y, s->cursor.image);
        }
        bool on_display = true, differs = false;
        for (int i = 0; i < kScreenSize && on_display; ++i) {
            if (!chosen->mask[i]) continue;
            if (displayed[i] != chosen->mask[i]) on_display = false;
            // A cursor that looks the same as the clean picture beneath it proves nothing, so at
            // least one masked pixel must differ.
            if (clean[i] != chosen->mask[i]) differs = true;
        }
        if (!on_display || !differs) {
            if (result == 0) result = 2;
            continue;
        }
        CursorRect own = cursor_rect(chosen->x, chosen->y);
        CursorRect scene_rect =
            s->cursor_state == 1 ? cursor_rect(s->cursor.x, s->cursor.y) : CursorRect{0, 0, 0, 0};
        int32_t n = 0;
        for (int i = 0; i < kScreenSize; ++i)
            if (displayed[i] != clean[i] && !chosen->mask[i] &&
                (in_rect(own, i) || in_rect(scene_rect, i)))
                ++n;
        *leftover = n;
        if (n == 0) return 1;
        result = 3;
    }
    chosen->count = 0;
    return result;
}
