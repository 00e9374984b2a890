/*
 * Runs the input part of a host tick: a requested movie skip becomes an Escape press and a later
 * release, and one controller reading goes to a single receiver. The menu chord is tested first,
 * then an open settings menu or map, and the game comes last. Masks kept from earlier ticks
 * separate new presses from held ones, and buttons that were down while a menu or map had the
 * controller are withheld from the game until released. Routing is meant to run once per tick,
 * since both the masks and the repeat timer advance with each call.
 */
#include "host/session/tick_input.h"

#include <cstdint>
#include <string>

#include "assists/aids/full_map.h"
#include "assists/hooks/dialogue_skip.h"
#include "assists/hooks/host_calls.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/platform/logger.h"
#include "host/session/map_screen.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "host/session/session_records.h"
#include "host/session/settings_menu.h"
#include "present/keys.h"
#include "present/pointer.h"
#include "present/present_types.h"
#include "present/presenter.h"
#include "runtime/vga.h"

namespace mb::session {

namespace {
constexpr uint32_t kPadUp = 0x1, kPadDown = 0x2, kPadLeft = 0x4, kPadRight = 0x8;
constexpr uint32_t kPadDirections = 0xF;
constexpr uint32_t kPadBack = 0x20, kPadA = 0x1000, kPadB = 0x2000;
constexpr int kBackControl = 9;
constexpr double kRepeatDelay = 0.4, kRepeatPeriod = 0.09;

mb_skip_movie_t g_movie_skip{0, 0};
uint32_t previous = 0;
double held_for = 0;
// Buttons down at the last chord, menu or map tick and not released since; RouteController hides
// them from the game.
uint32_t g_pad_held_from_menu = 0;
// The mask last stored for finding new presses. Menu and map ticks also store the stick's
// directions in it.
uint32_t g_pad_menu_buttons = 0;
mb_pad_state g_pad{};

void send_keys(const mb_pad_output& out) {
    for (int i = 0; i < out.count && i < 16; ++i) present_key(out.keys[i].code, out.keys[i].down);
}

// The buttons with the left stick pushed past 0.6 added as directions.
uint32_t menu_directions(const present_pad& pad) {
    uint32_t d = pad.buttons;
    if (pad.axes[1] < -0.6f) d |= kPadUp;
    if (pad.axes[1] > 0.6f) d |= kPadDown;
    if (pad.axes[0] < -0.6f) d |= kPadLeft;
    if (pad.axes[0] > 0.6f) d |= kPadRight;
    return d;
}

// Updates the stored mask while comparing, so a second call in the same tick would find nothing
// new. With 0x1 stored and 0x1001 down, it returns 0x1000.
uint32_t take_fresh_directions(const present_pad& pad) {
    const uint32_t directions = menu_directions(pad);
    const uint32_t fresh = directions & ~g_pad_menu_buttons;
    g_pad_menu_buttons = directions;
    return fresh;
}

void pad_menu(const present_pad& pad) {
    static const struct {
        uint32_t bit;
        unsigned key;
    } kMenuKeys[] = {{kPadUp, 38},    {kPadDown, 40}, {kPadLeft, 37},
                     {kPadRight, 39}, {kPadA, 13},    {kPadB, 27}};
    const uint32_t fresh = take_fresh_directions(pad);
    for (const auto& k : kMenuKeys) {
        if (!(fresh & k.bit)) continue;
        // Fetched again for each key, because MenuResult for an earlier key in this loop may have
        // changed the values.
        sm_values_t values{};
        MenuValues(&values);
        const int r = sm_key(&g_menu, &values, k.key, 1, 0);
        sm_key(&g_menu, &values, k.key, 0, 0);
        MenuResult(r, values);
    }
}

void pad_map(const present_pad& pad, double seconds) {
    uint32_t fresh = take_fresh_directions(pad);
    const uint32_t held = g_pad_menu_buttons & kPadDirections;
    // A new direction restarts the wait. At 0.4 s of holding, one repeat is issued and 0.09 s is
    // taken off, leaving about 0.31 s, so the next follows roughly 0.09 s later. Other buttons do
    // not repeat, because held covers directions only.
    if (held && !(fresh & kPadDirections)) {
        held_for += seconds;
        if (held_for >= kRepeatDelay) {
            held_for -= kRepeatPeriod;
            fresh |= held;
        }
    } else {
        held_for = 0;
    }
    if (wp_map_pad(&g_map, &g_nav_view, fresh) == WP_MAP_CLOSED) Log().Write("info", "map: closed");
}

bool back_is_bound() {
    for (int i = 0; i < kPadActions; ++i)
        if (g_pad_config.control[i] == kBackControl) return true;
    return false;
}
}  // namespace

void ResetTickInput() {
    g_movie_skip = mb_skip_movie_t{0, 0};
    previous = 0;
    held_for = 0;
    g_pad_held_from_menu = 0;
    g_pad_menu_buttons = 0;
    g_pad = mb_pad_state{};
    g_skip_pad = mb_skip_button_t{0, 0};
}

void MovieSkipStep() {
    // Reading and clearing in one exchange uses up a request once and loses none that arrives in
    // between.
    const int requested = g_movie_skip_requested.exchange(0);
    const int r =
        mb_skip_movie_step(&g_movie_skip, requested, dos32_video_mode() == 0x101, mb_skip_now_ns());
    if (r == 1) {
        ++g_movies_skipped;
        present_key(1, 1);  // Escape
        if (g_detailed_log)
            Log().Write("info",
                        std::string("movie: skipped by ") +
                            (g_movie_skip_source.load() == MB_SKIP_CONTROLLER ? "A" : "Space") +
                            ", " + std::to_string(g_movies_skipped) + " so far");
    } else if (r == 2) {
        present_key(1, 0);
    }
}

void RouteController(int pad_ok, const present_pad& pad, int view_width, double seconds) {
    const uint32_t cur = pad_ok ? pad.buttons : 0;
    const bool chord = mb_pad_menu_chord(previous, cur) != 0;
    previous = cur;
    if (chord) {
        present_release_input();
        if (g_map.open) CloseMap(nullptr);
        GameAction(1);
        // The chord's buttons are still down. Storing them in both masks keeps a menu from taking
        // them as new presses and the game from seeing them before release.
        g_pad_held_from_menu = cur;
        g_pad_menu_buttons = cur;
        return;
    }
    mb_pad_output out{};
    if (g_map.open || g_menu.open) {
        // The game lets go of whatever the controller held.
        mb_pad_update(&g_pad, &g_pad_config, nullptr, view_width, &out, 0);
        send_keys(out);
        present_pad_buttons(0);
        // The settings menu goes before the map and takes the controller even when g_pad_config
        // disables it; the map does not.
        if (pad_ok && g_menu.open)
            pad_menu(pad);
        else if (pad_ok && g_pad_config.enabled)
            pad_map(pad, seconds);
        g_pad_held_from_menu = cur;
        mb_skip_press(&g_skip_pad, 0, MB_SKIP_TARGET_NONE, MB_SKIP_CONTROLLER);
        return;
    }
    // If A (0x1000) was held over and 0x1001 is down now, still is 0x1000 and live is 0x1. Once A
    // is up its bit leaves the mask, so the next press reaches the game.
    const uint32_t still = g_pad_held_from_menu & cur;
    g_pad_held_from_menu = still;
    const uint32_t live = cur & ~still;
    const uint32_t fresh = live & ~g_pad_menu_buttons;
    g_pad_menu_buttons = cur;
    // If one of these conditions fails, OpenMap included, Back continues to the game mapping like
    // the other buttons.
    if ((fresh & kPadBack) && g_pad_config.enabled && !g_present.plain_renderer &&
        !back_is_bound() && OpenMap("View")) {
        g_pad_held_from_menu = cur;
        return;
    }
    // Runs with A up as well as down, so the skip logic also sees the release. A consumed press is
    // masked out of the input below, or it would act in the game too.
    const bool consumed = SkipButton(g_skip_pad, (live & kPadA) != 0, MB_SKIP_CONTROLLER);
    mb_pad_input input{};
    for (int i = 0; i < 6; ++i) input.axes[i] = pad.axes[i];
    input.buttons = consumed ? live & ~kPadA : live;
    input.menu_open = mb_game_menu_open();
    mb_pad_update(&g_pad, &g_pad_config, pad_ok ? &input : nullptr, view_width, &out, seconds);
    send_keys(out);
    if (out.dx != 0 || out.dy != 0) present_pad_pointer(out.dx, out.dy);
    present_pad_buttons(out.mouse_buttons);
}

void ControllerStep(int view_width, double seconds) {
    present_pad pad{};
    const int ok = present_pad_read(&pad);
    RouteController(ok, pad, view_width, seconds);
}

}  // namespace mb::session
