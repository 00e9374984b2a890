// What the overlay keeps between frames for the session host on the main thread: its copy of
// the navigation view, whether the current picture allows the full map, and the subtitle state
// of the movie that is playing.
#pragma once
#include <cstdint>
#include <string>

#include "assists/aids/navigation_view.h"
#include "text/video_track.h"

// Refreshed from the published view on every overlay frame.
extern NavigationView g_nav_view;
// 1 while the picture is dungeon play over which the full map may be shown; renewed per frame.
extern uint8_t g_map_allowed;

// The subtitle track of the current movie and its running record.
extern mb::VideoSubtitleTrack g_subtitle_track;
extern std::string g_subtitle_movie;
extern uint32_t g_subtitle_skip_base;  // movies skipped when these subtitles began
extern uint32_t g_subtitle_cues_drawn;
extern uint32_t g_subtitle_last_frame;
extern uint32_t g_subtitle_generation;  // the movie-open generation they belong to
extern std::string g_subtitle_last_text, g_subtitle_drawn_text;
