/*
 * Lists the connected displays as records and picks one by a setting. All queries go through a
 * replaceable table of functions, which is SDL's unless mb_set_display_source installs another.
 * mb_list_monitors asks it for ids and has take fill one record each, with the primary display
 * first; mb_find_monitor chooses from that list.
 */
#include "present/monitors.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "present/geometry.h"

namespace {

bool sdl_ready() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
int sdl_count() {
    return SDL_GetNumVideoDisplays();
}
// Ids are the SDL index plus one, which leaves 0 free to mean no display.
uint32_t sdl_id(int index) {
    return uint32_t(index + 1);
}
bool sdl_bounds(uint32_t id, int* x, int* y, int* w, int* h) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(int(id) - 1, &r) != 0) return false;
    *x = r.x, *y = r.y, *w = r.w, *h = r.h;
    return true;
}
bool sdl_usable(uint32_t id, int* x, int* y, int* w, int* h) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(int(id) - 1, &r) != 0) return false;
    *x = r.x, *y = r.y, *w = r.w, *h = r.h;
    return true;
}
// Takes the display whose bounds start at the origin as primary, or else the first one.
uint32_t sdl_primary() {
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && r.x == 0 && r.y == 0) return uint32_t(i + 1);
    }
    return n > 0 ? 1 : 0;
}
const char* sdl_name(uint32_t id) {
    return SDL_GetDisplayName(int(id) - 1);
}

const mb_display_source k_sdl_source = {sdl_ready,  sdl_count,  sdl_id,  sdl_primary,
                                        sdl_bounds, sdl_usable, sdl_name};
const mb_display_source* s_source = &k_sdl_source;

// Widened before adding, so a far edge cannot overflow an int.
mb_monitor_rect edges(int x, int y, int w, int h) {
    return {x, y, int64_t(x) + w, int64_t(y) + h};
}

// Only missing bounds make this fail. The usable area falls back to the bounds, and an absent or
// empty name to "display" and the id.
bool take(uint32_t id, uint32_t primary, mb_monitor_t* rec) {
    int x, y, w, h;
    if (!s_source->bounds(id, &x, &y, &w, &h)) return false;
    mb_monitor_rect b = edges(x, y, w, h), u = b;
    if (s_source->usable(id, &x, &y, &w, &h)) u = edges(x, y, w, h);
    std::memset(rec, 0, sizeof *rec);
    rec->id = id;
    rec->bounds = b;
    rec->usable = u;
    rec->primary = id == primary ? 1 : 0;
    std::snprintf(rec->fallback_name, sizeof rec->fallback_name, "display %u", id);
    const char* name = s_source->name(id);
    std::snprintf(rec->name, sizeof rec->name, "%s", name && *name ? name : rec->fallback_name);
    return true;
}

}  // namespace

// Null restores SDL. Only the pointer is kept, so the table must outlive its use.
void mb_set_display_source(const mb_display_source* source) {
    s_source = source ? source : &k_sdl_source;
}

int mb_list_monitors(mb_monitor_t* records, int capacity) {
    if (!s_source->video_ready()) return 0;
    int n = s_source->count();
    if (n < 0) return 0;
    uint32_t primary = s_source->primary();
    if (n == 0 || capacity <= 0) return 0;
    int count = 0;
    // The primary display goes first, so a capacity of 1 yields it if its bounds can be read.
    // Displays that fail are skipped without leaving a gap.
    for (int i = 0; i < n && count < capacity; ++i) {
        uint32_t id = s_source->id(i);
        if (id == primary && take(id, primary, &records[count])) ++count;
    }
    for (int i = 0; i < n && count < capacity; ++i) {
        uint32_t id = s_source->id(i);
        if (id != primary && take(id, primary, &records[count])) ++count;
    }
    return count;
}

// Considers at most 16 displays, and leaves the output untouched when it returns 0.
int mb_find_monitor(int setting, mb_monitor_t* out) {
    mb_monitor_t list[16];
    int n = mb_list_monitors(list, 16);
    if (n <= 0) return 0;
    *out = list[mb_monitor_index(setting, n)];
    return 1;
}
