/*
 * Holds the full map's centre and zoom and turns one set of pressed buttons into at most one
 * action. Opening centres on the party; after that the centre moves only by panning or recentring,
 * and each result code tells the caller what changed.
 */
#include "assists/aids/full_map.h"

#include "assists/aids/navigation_view.h"

wp_map_t g_map{0, 0, 0.0f, 0.0f};

namespace {
void centre_on_party(wp_map_t* map, const NavigationView* view) {
    map->centre_x = static_cast<float>(view->x) + 0.5f;
    map->centre_y = static_cast<float>(view->y) + 0.5f;
}

// Moves the centre by whole cells; refused when it would leave the grid's bounds.
int pan(wp_map_t* map, const NavigationView* view, int dx, int dy) {
    if (dx == 0 && dy == 0) return WP_MAP_NOTHING;
    const float x = map->centre_x + static_cast<float>(dx);
    const float y = map->centre_y + static_cast<float>(dy);
    // A diagonal step is refused as a whole if either axis would leave the grid. With a width of
    // 16, a step right from 15.5 gives 16.5 and is refused.
    if (x < 0 || y < 0 || x > static_cast<float>(view->width) ||
        y > static_cast<float>(view->height))
        return WP_MAP_NOTHING;
    map->centre_x = x;
    map->centre_y = y;
    return WP_MAP_MOVED;
}
}  // namespace

void wp_map_open(wp_map_t* map, const NavigationView* view) {
    map->open = 1;
    centre_on_party(map, view);
}

void wp_map_close(wp_map_t* map) {
    map->open = 0;
}

int wp_map_pad(wp_map_t* map, const NavigationView* view, uint32_t buttons) {
    if (!view || !view->valid || !map->open || !buttons) return WP_MAP_NOTHING;
    // The order of the tests is the priority: closing beats recentring, then zooming, then
    // panning.
    if (buttons & (0x2000 | 0x20)) {
        map->open = 0;
        return WP_MAP_CLOSED;
    }
    if (buttons & 0x8000) {
        centre_on_party(map, view);
        return WP_MAP_MOVED;
    }
    if (buttons & (0x200 | 0x100)) {
        // Zooming in wins when both zoom buttons are set; at zoom 3 it would give 4, so the step
        // is refused and the zoom kept.
        const int zoom = map->zoom + ((buttons & 0x200) ? 1 : -1);
        if (zoom < 0 || zoom > 3) return WP_MAP_NOTHING;
        map->zoom = zoom;
        return WP_MAP_ZOOMED;
    }
    // Opposite directions cancel out, and pan then reports that nothing happened.
    const int dx = ((buttons & 0x8) ? 1 : 0) - ((buttons & 0x4) ? 1 : 0);
    const int dy = ((buttons & 0x2) ? 1 : 0) - ((buttons & 0x1) ? 1 : 0);
    return pan(map, view, dx, dy);
}
