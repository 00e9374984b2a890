/*
 * Opens and closes the full map, refusing to open while another state rules it out and logging
 * each change with the reason given.
 */
#include "host/session/map_screen.h"

#include <string>

#include "assists/aids/full_map.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/platform/logger.h"
#include "present/present_types.h"
#include "present/presenter.h"

namespace mb::session {

bool OpenMap(const char* reason) {
    // These checks come before any change, so a refused request leaves the held input and the map
    // as they were.
    if (g_map.open || g_menu.open || g_present.plain_renderer || !g_map_allowed ||
        !g_nav_view.valid)
        return false;
    // Nothing may stay held in the game while the map takes the input.
    present_release_input();
    wp_map_open(&g_map, &g_nav_view);
    Log().Write("info", std::string("map: open (") + (reason ? reason : "") + "), level " +
                            std::to_string(g_nav_view.level) + ", party at " +
                            std::to_string(g_nav_view.x) + "," + std::to_string(g_nav_view.y));
    return true;
}

void CloseMap(const char* reason) {
    // Without an open map nothing is closed or logged, so callers need not check first.
    if (!g_map.open) return;
    wp_map_close(&g_map);
    Log().Write("info",
                reason ? std::string("map: closed (") + reason + ")" : std::string("map: closed"));
}

}  // namespace mb::session
