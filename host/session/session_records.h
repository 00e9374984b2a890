// Small records of the session on the main thread: what a skip button press does, the first
// inputs during a movie, the end of a movie's subtitles and the no-clip totals.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "assists/hooks/dialogue_skip.h"

namespace mb::session {

// The keyboard's Space and the controller's A.
extern mb_skip_button_t g_skip_key, g_skip_pad;
// A press that aimed at a movie; the tick turns it into an Escape press and release.
extern std::atomic<uint8_t> g_movie_skip_requested;
extern std::atomic<uint32_t> g_movie_skip_source;
extern uint32_t g_movies_skipped;
// Movie inputs logged since the framebuffer size last changed.
extern int g_movie_inputs;

// Decides one press or release of a skip button; true when it must not reach the game.
bool SkipButton(mb_skip_button_t& button, bool pressed, mb_skip_source_t source);
// Logs one of the first eight inputs of a movie (detailed logging only).
void LogMovieInput(const std::string& text);
// Writes the summary line of the current movie's subtitles and closes the track.
void EndSubtitleSession(const char* reason);
// The five no-clip outcome counters as one text.
std::string NoClipTotals();

}  // namespace mb::session
