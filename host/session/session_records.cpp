/*
 * Decides what a skip press means and keeps the small movie records that go into the log.
 * SkipButton picks a target on a fresh press and, for a movie, leaves a request in two atomics for
 * the tick to carry out. The movie counters here are shared with the frame callback and with
 * shutdown.
 */
#include "host/session/session_records.h"

#include "assists/aids/aid_switches.h"
#include "assists/hooks/host_calls.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/platform/logger.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "runtime/vga.h"

namespace mb::session {

mb_skip_button_t g_skip_key{0, 0}, g_skip_pad{0, 0};
std::atomic<uint8_t> g_movie_skip_requested{0};
std::atomic<uint32_t> g_movie_skip_source{0};
uint32_t g_movies_skipped = 0;
int g_movie_inputs = 0;

namespace {
constexpr int kMovieMode = 0x101;
constexpr int kMovieInputsLogged = 8;
}  // namespace

bool SkipButton(mb_skip_button_t& button, bool pressed, mb_skip_source_t source) {
    // Only the change from up to down picks a target; repeats of a held key and releases pass on
    // with no target.
    const bool fresh = pressed && button.down == 0;
    int target = MB_SKIP_TARGET_NONE;
    if (fresh) {
        // An open settings menu or game menu blocks the skip.
        const bool blocked = g_menu.open != 0 || mb_game_menu_open() != 0;
        target = mb_skip_target(mb_skip_enabled(), blocked, dos32_video_mode() == kMovieMode,
                                mb_skip_dialogue_eligible());
    }
    const int r = mb_skip_press(&button, pressed, target, source);
    if (fresh && r) {
        if (target == MB_SKIP_TARGET_MOVIE) {
            // The source is stored before the request flag, so a reader that sees the flag also
            // finds who raised it.
            g_movie_skip_source.exchange(source);
            g_movie_skip_requested.exchange(1);
        } else if (target == MB_SKIP_TARGET_DIALOGUE && g_speech_wake) {
            g_speech_wake();  // the speech code sees the posted skip at once
        }
    }
    return r != 0;
}

void LogMovieInput(const std::string& text) {
    // The limit keeps a key held through a movie from flooding the log.
    if (!g_detailed_log || dos32_video_mode() != kMovieMode || g_movie_inputs >= kMovieInputsLogged)
        return;
    ++g_movie_inputs;
    Log().Write("info", "movie: input " + text);
}

void EndSubtitleSession(const char* reason) {
    if (!g_subtitle_track.enabled) return;
    // The skip count decides before the given reason: with a base of 2 and a count of 3 the
    // outcome is "skipped". A null reason gives an empty outcome.
    const std::string outcome =
        g_movies_skipped > g_subtitle_skip_base ? "skipped" : (reason ? reason : "");
    std::string line = "video subtitles: " + g_subtitle_movie + " ended at frame " +
                       std::to_string(g_subtitle_last_frame) + " (" + outcome + "), ";
    if (g_subtitle_cues_drawn != 0)
        line += std::to_string(g_subtitle_cues_drawn) + " cue(s) drawn";
    else
        line += "no subtitle was drawn";
    Log().Write("info", line);
    // The line above is built first because closing resets the track. A second call then returns
    // at the enabled test if Close clears that flag.
    g_subtitle_track.Close();
    g_subtitle_generation = 0;
    g_subtitle_last_text.clear();
    g_subtitle_drawn_text.clear();
}

std::string NoClipTotals() {
    nc_stats_t s{};
    nc_stats(&s);
    return std::to_string(s.through_walls) + " step(s) through walls, " +
           std::to_string(s.across_solid) + " across solid cells, " +
           std::to_string(s.refused_by_limits) + " refused by the floor's limits, " +
           std::to_string(s.out_of_invalid) + " out of an invalid cell, " +
           std::to_string(s.refused_inside_invalid) + " refused inside one so far";
}

}  // namespace mb::session
