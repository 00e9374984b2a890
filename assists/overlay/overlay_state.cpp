/*
 * Defines the overlay's shared variables, which start out empty, with no valid view and the map
 * not allowed.
 */
#include "assists/overlay/overlay_state.h"

NavigationView g_nav_view{};
uint8_t g_map_allowed = 0;

mb::VideoSubtitleTrack g_subtitle_track;
std::string g_subtitle_movie;
uint32_t g_subtitle_skip_base = 0;
uint32_t g_subtitle_cues_drawn = 0;
uint32_t g_subtitle_last_frame = 0;
uint32_t g_subtitle_generation = 0;
std::string g_subtitle_last_text, g_subtitle_drawn_text;
