/*
 * Samples one SDL game controller and turns each sample into key edges, mouse-button bits and a
 * pointer step. present_pad_read keeps the open controller in file-level variables, while the
 * mapping functions touch just the caller's records and constant tables. mb_pad_update compares
 * its input with the mb_pad_state left by the previous call, so a caller has to pass the same
 * state every time for presses and releases to pair up.
 */
#include "present/pad.h"

#include <SDL.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "present/presenter.h"

const char* const mb_pad_control_keys[kPadControls] = {
    "none", "a", "b", "x", "y", "lb", "rb", "lt", "rt", "back", "start", "ls", "rs"};
const char* const mb_pad_control_names[kPadControls] = {"Not bound",
                                                        "A",
                                                        "B",
                                                        "X",
                                                        "Y",
                                                        "LB",
                                                        "RB",
                                                        "LT",
                                                        "RT",
                                                        "View (Back)",
                                                        "Menu (Start)",
                                                        "Left stick click",
                                                        "Right stick click"};
// Indexed like the key names. Entries 7 and 8 are 0 because the triggers are analogue;
// control_active answers them from the lt_on and rt_on flags.
const uint32_t k_control_bits[kPadControls] = {0, 0x1000, 0x2000, 0x4000, 0x8000, 0x0100, 0x0200,
                                               0, 0,      0x0020, 0x0010, 0x0040, 0x0080};
// The index is also the bit number in mb_pad_state::actions. The two mouse actions must stay
// first, since mb_pad_update takes bits 0 and 1 as mouse buttons and sends keys from index 2 on.
const mb_pad_action mb_pad_actions[kPadActions] = {
    {"pad_left_click", "Left mouse button", 3, 1, 0},
    {"pad_right_click", "Right mouse button", 1, 2, 0},
    {"pad_skip", "Space (skip speech and movies)", 0, 0, 0x39},
    {"pad_escape", "Esc (game menu)", 10, 0, 0x01},
    {"pad_enter", "Enter (pause speech)", 0, 0, 0x1C},
};

namespace {

SDL_GameController* s_pad;
Uint32 s_next_scan;
bool s_pad_started;

// Button bits in SDL's game-controller button order (A, B, X, Y, back, guide, start,
// left stick, right stick, left shoulder, right shoulder, D-pad up, down, left, right).
const uint32_t k_button_bits[15] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0020, 0,      0x0010, 0x0040,
                                    0x0080, 0x0100, 0x0200, 0x0001, 0x0002, 0x0004, 0x0008};

bool control_active(int c, const mb_pad_state* s, uint32_t mask) {
    if (c == 7) return s->lt_on != 0;
    if (c == 8) return s->rt_on != 0;
    if (c < 1 || c > 12) return false;
    return (mask & k_control_bits[c]) != 0;
}

// Switches with hysteresis so that a finger resting near the threshold does not flicker: with t =
// 0.30 it turns on above 0.30 and stays on down to about 0.20.
int32_t trigger(int32_t was, float value, float t) {
    if (!was) return value > t ? 1 : 0;
    return value >= 0.6666667f * t ? 1 : 0;
}

}  // namespace

int present_pad_read(present_pad* out) {
    std::memset(out, 0, sizeof *out);
    if (!s_pad_started) {
        // Set before the attempt, so a failed start is reported once and not retried; the
        // SDL_WasInit test below then returns 0.
        s_pad_started = true;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            std::fprintf(stderr, "[pad] SDL gamepad unavailable: %s\n", SDL_GetError());
    }
    SDL_Window* w = present_window();
    if (!w || !SDL_WasInit(SDL_INIT_GAMECONTROLLER) ||
        !(SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS))
        return 0;
    if (s_pad && !SDL_GameControllerGetAttached(s_pad)) {
        std::fprintf(stderr, "[pad] controller disconnected\n");
        SDL_GameControllerClose(s_pad);
        s_pad = nullptr;
    }
    if (!s_pad) {
        // With no controller open, devices are scanned at most once a second rather than on every
        // call.
        if (SDL_GetTicks() < s_next_scan) return 0;
        s_next_scan = SDL_GetTicks() + 1000;
        int n = SDL_NumJoysticks();
        for (int i = 0; i < n && !s_pad; ++i)
            if (SDL_IsGameController(i)) s_pad = SDL_GameControllerOpen(i);
        if (!s_pad) return 0;
        const char* name = SDL_GameControllerName(s_pad);
        std::fprintf(stderr, "[pad] controller connected: %s\n", name ? name : "unnamed");
    }
    for (int a = 0; a < 6; ++a) {
        // The negative end is -32768, which divides to just below -1, hence the clamp.
        float v = float(SDL_GameControllerGetAxis(s_pad, SDL_GameControllerAxis(a))) / 32767.0f;
        out->axes[a] = v < -1 ? -1 : (v > 1 ? 1 : v);
    }
    for (int b = 0; b < 15; ++b)
        if (k_button_bits[b] && SDL_GameControllerGetButton(s_pad, SDL_GameControllerButton(b)))
            out->buttons |= k_button_bits[b];
    return 1;
}

void mb_pad_config_defaults(mb_pad_config* c) {
    c->enabled = 1;
    c->stick_deadzone = 0.24f;
    c->trigger_threshold = 0.30f;
    c->cursor_speed = 1.0f;
    for (int i = 0; i < kPadActions; ++i) c->control[i] = mb_pad_actions[i].default_control;
}

int mb_pad_control_from_key(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kPadControls; ++i)
        if (strcasecmp(name, mb_pad_control_keys[i]) == 0) return i;
    return -1;
}

// Rescales the length beyond the dead zone to 0..1 and keeps the direction: x = 0.62, y = 0, d =
// 0.24 gives (0.62 - 0.24) / 0.76 = 0.5. Corner positions longer than 1 count as 1.
void mb_pad_radial(float* ox, float* oy, float x, float y, float d) {
    *ox = *oy = 0;
    if (d >= 1) return;
    float m2 = x * x + y * y;
    if (m2 == 0) return;
    float m = std::sqrt(m2);
    if (d >= m) return;
    float s = ((m < 1 ? m : 1) - d) / (1 - d);
    *ox = x / m * s;
    *oy = y / m * s;
}

double mb_pad_cursor_speed(float magnitude, float scale) {
    return double(scale * (4.5f * magnitude * magnitude + 0.5f) * 125.0f);
}

// Reports the edge only: 0x10 then 0x30 gives 1, and 0x30 held gives 0.
int mb_pad_menu_chord(unsigned previous, unsigned now) {
    const unsigned both = 0x0010 | 0x0020;
    return (now & both) == both && (previous & both) != both ? 1 : 0;
}

void mb_pad_update(mb_pad_state* s, const mb_pad_config* c, const mb_pad_input* in, int view_width,
                   mb_pad_output* out, double dt) {
    std::memset(out, 0, sizeof *out);
    uint32_t arrows = 0, actions = 0, mouse = 0;
    if (!in || !c->enabled) {
        // The masks stay 0 on this path, so the comparisons at the end release whatever key was
        // still down.
        s->lt_on = s->rt_on = 0;
        s->sector = 0;
        s->stick_latched = 0;
    } else {
        s->lt_on = trigger(s->lt_on, in->axes[4], c->trigger_threshold);
        s->rt_on = trigger(s->rt_on, in->axes[5], c->trigger_threshold);
        float lx, ly, rx, ry;
        mb_pad_radial(&lx, &ly, in->axes[0], in->axes[1], c->stick_deadzone);
        mb_pad_radial(&rx, &ry, in->axes[2], in->axes[3], c->stick_deadzone);
        bool centred = lx == 0 && ly == 0;
        if (in->menu_open) {
            // A direction held while the menu closes sends no arrow until the stick has been
            // centred once.
            s->stick_latched = 1;
            s->sector = 0;
        } else if (!centred && s->stick_latched) {
            s->sector = 0;
        } else {
            if (centred) s->stick_latched = 0;
            // Slots 1 to 4 are up, down, left and right, the order of the D-pad bits and of
            // arrow_codes; y grows downwards.
            const float value[5] = {0, -ly, ly, -lx, lx};
            int best = 1;
            for (int d = 2; d <= 4; ++d)
                if (value[d] > value[best]) best = d;
            int held = s->sector;
            // A held direction survives down to 0.3 and yields only to one at 0.5 or more that
            // leads by over 0.2: up 0.5 against right 0.65 stays up, right 0.75 takes over.
            if (held && value[held] >= 0.3f) {
                if (best != held && value[best] >= 0.5f && value[best] - value[held] > 0.2f)
                    s->sector = best;
            } else {
                s->sector = value[best] >= 0.5f ? best : 0;
            }
        }
        uint32_t stick = s->sector ? 1u << (s->sector - 1) : 0;
        for (int a = 0; a < kPadActions; ++a)
            if (control_active(c->control[a], s, in->buttons)) actions |= 1u << a;
        mouse = actions & 3;
        arrows = (in->buttons & 0xF) | stick;
        float px = rx, py = ry;
        if (in->menu_open && lx * lx + ly * ly > rx * rx + ry * ry) px = lx, py = ly;
        float p2 = px * px + py * py;
        if (dt > 0 && p2 > 0) {
            float m = std::sqrt(p2);
            double speed = mb_pad_cursor_speed(m, c->cursor_speed);
            double w = view_width > 0 ? view_width : 320;
            // Speed is in units of a 320-wide view: full tilt at scale 1 is 625 a second, so dt =
            // 0.016 in a 640-wide view moves 640 * 10 / 320 = 20 pixels.
            double k = w * (dt * speed) / 320;
            out->dx = k * px / m;
            out->dy = k * py / m;
        }
    }
    static const uint32_t arrow_codes[4] = {0xE048, 0xE050, 0xE04B, 0xE04D};
    // Only changed bits make events; four arrows and three keys give at most 7, within the 16
    // slots.
    for (int b = 0; b < 4; ++b)
        if (((arrows ^ s->arrows) >> b) & 1)
            out->keys[out->count++] = {arrow_codes[b], (arrows >> b) & 1};
    for (int a = 2; a < kPadActions; ++a)
        if (((actions ^ s->actions) >> a) & 1)
            out->keys[out->count++] = {mb_pad_actions[a].set1, (actions >> a) & 1};
    s->arrows = arrows;
    s->actions = actions;
    s->mouse = mouse;
    out->mouse_buttons = mouse;
}
