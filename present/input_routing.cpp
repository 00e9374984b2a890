// Input routing: keyboard, mouse, wheel and focus events go to the window's hotkeys, the
// open overlay or the game.
#include <SDL.h>

#include <cstring>

#include "present/geometry.h"
#include "present/keys.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

namespace present_detail {

// Shared by every path that follows or untracks the mouse: follow advances it, while overlay
// movement and focus changes untrack it.
mb_pointer_state s_pointer;
// The last whole-number frame position given to GameMouse. present_release_input reuses it, so the
// button release lands where the game last saw the pointer.
int s_at_x, s_at_y;
double s_pad_x, s_pad_y;
// The same position before truncation, for present_visual_pointer; s_visual_known stays 0 until
// follow has run once.
double s_visual_x, s_visual_y;
uint8_t s_visual_known;
// Button masks: 1 is left, 2 is right, 4 is middle. The two are kept apart and combined only when
// sent to the game.
unsigned s_buttons, s_pad_buttons;
int s_captured;

namespace {

// Set when a hotkey consumed an Enter press, so that key_event drops the next Enter release.
int s_enter_taken;
int s_hotkey_took;  // the last key our_key consumed was acted on as a window hotkey
// Keys whose latest press went to the overlay, indexed by the low byte of the virtual key. Their
// release follows them there even if the overlay has closed meanwhile.
uint8_t s_menu_keys[256];
unsigned s_synthetic_keys;

bool overlay_open() {
    return present_title.GameOverlayOpen && present_title.GameOverlayOpen();
}

void toggle_fullscreen() {
    present_set_fullscreen(!g_present.borderless);
    if (present_title.GameChanged) present_title.GameChanged();
}

// Returns 1 when the key was consumed here and 0 when the caller should pass it to the game. The
// order matters: synthetic keys go first, then the overlay, then the hotkeys.
int our_key(int down, unsigned vk, unsigned code, int repeat, int alt) {
    s_hotkey_took = 0;
    // A key with no set-1 code also ends here, such as Pause, whose table row has code 0. The
    // counter rises for presses and releases alike.
    if (mb_key_is_synthetic(vk, int(code & 0xFF))) {
        s_synthetic_keys += 1;
        return 1;
    }
    int result = mb_key_policy(down ? 0x100 : 0x101, vk, repeat, alt);
    // Without an available map, F1 is no hotkey and goes on as an ordinary key to the overlay or
    // the game.
    if (vk == 0x70 && !(present_title.MapAvailable && present_title.MapAvailable())) result = 0;
    // The policy returns 1 for the release of a press-only hotkey, which does not pass the menu,
    // so with the overlay open that release goes to the overlay.
    if ((overlay_open() || (!down && s_menu_keys[vk & 0xFF])) && !mb_key_passes_menu(result)) {
        s_menu_keys[vk & 0xFF] = uint8_t(down);
        if (present_title.GameOverlayKey) present_title.GameOverlayKey(vk, down, repeat);
        return 1;
    }
    if (result == 0) return 0;
    s_hotkey_took = 1;
    // Result 1, the release or repeat of a press-only hotkey, reaches the default branch: consumed
    // without any action.
    switch (result) {
        case 2:
            // Alt+F4 is not press-only, so its release also returns 2 and has to be filtered out
            // here.
            if (down) s_closing.store(true, std::memory_order_release);
            break;
        case 3:
            toggle_fullscreen();
            break;
        case 4:
            // Held keys and buttons are let go before the action runs, so the game gets their
            // releases first.
            present_release_input();
            if (present_title.GameAction) present_title.GameAction(1);
            break;
        case 5:
            if (present_title.GameAction) present_title.GameAction(2);
            break;
        case 6:
            g_present.vivid = g_present.vivid ? 0 : 1;
            if (present_title.GameChanged) present_title.GameChanged();
            break;
        case 7:
            g_present.filter = (g_present.filter + 1) % 3;
            if (present_title.GameChanged) present_title.GameChanged();
            break;
        case 8:
            if (present_title.GameAction) present_title.GameAction(3);
            break;
        case 9:
            present_release_input();
            if (present_title.GameAction) present_title.GameAction(4);
            break;
        default:
            break;
    }
    return 1;
}

void key_event(const SDL_KeyboardEvent& k) {
    unsigned sc = unsigned(k.keysym.scancode);
    unsigned vk = unsigned(mb_sdl_vk(sc));
    unsigned code = unsigned(mb_sdl_set1(sc));
    int alt = (k.keysym.mod & (KMOD_LALT | KMOD_RALT)) ? 1 : 0;
    if (k.type == SDL_KEYDOWN) {
        if (our_key(1, vk, code, k.repeat ? 1 : 0, alt)) {
            // Only a hotkey's Enter drops its release; an Enter the overlay took sends
            // its release to the overlay as well.
            if (vk == 13 && s_hotkey_took) s_enter_taken = 1;
        } else {
            present_key(code, 1);
        }
    } else {
        // If Alt is let go before Enter, the policy no longer matches Alt+Enter and would return
        // 0. The game would then get a release for a press it never received.
        if (vk == 13 && s_enter_taken) {
            s_enter_taken = 0;
            return;
        }
        if (!our_key(0, vk, code, 0, alt)) present_key(code, 0);
    }
}

// Drawable pixels per window unit, by which mouse events are scaled: a 1280-wide window with a
// 2560-wide drawable gives 2. Falls back to 1 without a window or with a zero width.
double pixel_density() {
    if (!s_wnd) return 1;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(s_wnd, &w, &h);
    SDL_GL_GetDrawableSize(s_wnd, &pw, &ph);
    double d = w > 0 ? double(pw) / w : 0;
    return d > 0 ? d : 1;
}

// The right and bottom edges are exclusive.
bool inside(int x, int y) {
    return x >= s_dst.left && x < s_dst.right && y >= s_dst.top && y < s_dst.bottom;
}

// Converts a drawable position to frame coordinates, advances the tracked pointer and reports it
// to the game. The visual position keeps its fraction while the game gets it truncated, so 12.7 is
// sent as 12.
void follow(int x, int y) {
    double fx, fy;
    present_to_frame_exact(&s_dst, s_frame.width, s_frame.height, x, y, &fx, &fy);
    int percent = present_title.PointerPercent ? present_title.PointerPercent() : 100;
    mb_pointer_follow(&s_pointer, percent, s_frame.width, s_frame.height, fx, fy);
    s_visual_x = s_pointer.x;
    s_visual_y = s_pointer.y;
    s_visual_known = 1;
    s_at_x = int(s_pointer.x);
    s_at_y = int(s_pointer.y);
    if (present_title.GameMouse)
        present_title.GameMouse(s_at_x, s_at_y, int(s_pad_buttons | s_buttons));
}

void motion(int x, int y) {
    bool open = overlay_open();
    // The system cursor shows over the overlay and outside the picture, and is hidden inside it.
    // Querying first avoids setting a state that already holds.
    if (open || !inside(x, y)) {
        if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) SDL_ShowCursor(SDL_ENABLE);
    } else if (SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) {
        SDL_ShowCursor(SDL_DISABLE);
    }
    if (open) {
        mb_pointer_untrack(&s_pointer);
        if (present_title.GameOverlayPointer) present_title.GameOverlayPointer(0, x, y);
        return;
    }
    follow(x, y);
}

void button(bool press, int sdl_button, int x, int y) {
    if (overlay_open()) {
        // The overlay is told of presses only, as kind 1 for left and 2 for right.
        if (!press || !present_title.GameOverlayPointer) return;
        if (sdl_button == SDL_BUTTON_LEFT) present_title.GameOverlayPointer(1, x, y);
        if (sdl_button == SDL_BUTTON_RIGHT) present_title.GameOverlayPointer(2, x, y);
        return;
    }
    unsigned bit = sdl_button == SDL_BUTTON_LEFT     ? 1
                   : sdl_button == SDL_BUTTON_MIDDLE ? 4
                   : sdl_button == SDL_BUTTON_RIGHT  ? 2
                                                     : 0;
    if (!bit) return;
    // A first press outside the picture is ignored. Once a button is held, further presses count
    // anywhere, and releases always pass, so a drag may end outside.
    if (press && s_buttons == 0 && !inside(x, y)) return;
    unsigned now = press ? (s_buttons | bit) : (s_buttons & ~bit);
    // Capture lasts from the first press to the last release, so a drag that leaves the window
    // still reports its end. Left then right takes the mask from 0 to 1 to 3; releasing left
    // leaves 2 and keeps the capture, and releasing right ends it.
    if (s_buttons == 0 && now != 0) {
        if (!s_captured) SDL_CaptureMouse(SDL_TRUE);
        s_captured = 1;
    } else if (now == 0 && s_captured) {
        SDL_CaptureMouse(SDL_FALSE);
        s_captured = 0;
    }
    s_buttons = now;
    follow(x, y);
}

void wheel(const SDL_MouseWheelEvent& w) {
    if (!overlay_open() || !present_title.GameOverlayPointer || w.y == 0) return;
    double d = pixel_density();
    int x = int(w.mouseX * d), y = int(w.mouseY * d);
    // SDL reports reversed values for a flipped wheel, so the sign is turned back. Only the sign
    // is used: each event makes one call, kind 3 for up or 4 for down.
    int amount = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
    present_title.GameOverlayPointer(amount > 0 ? 3 : 4, x, y);
}

}  // namespace

void route_input(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(e.key);
            break;
        case SDL_MOUSEMOTION: {
            double d = pixel_density();
            motion(int(e.motion.x * d), int(e.motion.y * d));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            double d = pixel_density();
            button(e.type == SDL_MOUSEBUTTONDOWN, e.button.button, int(e.button.x * d),
                   int(e.button.y * d));
            break;
        }
        case SDL_MOUSEWHEEL:
            wheel(e.wheel);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Everything held is released as focus goes, so the game is not left with a key or
                // button down while another window gets the input.
                present_release_input();
                mb_pointer_untrack(&s_pointer);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                mb_pointer_untrack(&s_pointer);
            }
            break;
        default:
            break;
    }
}

// Clears the state without telling the game or SDL, and leaves the held-key table alone. Call
// present_release_input first if releases must be delivered.
void reset_input() {
    s_pointer = {};
    s_at_x = s_at_y = 0;
    s_pad_x = s_pad_y = 0;
    s_visual_x = s_visual_y = 0;
    s_visual_known = 0;
    s_buttons = s_pad_buttons = 0;
    s_captured = 0;
    s_enter_taken = 0;
    std::memset(s_menu_keys, 0, sizeof s_menu_keys);
    s_synthetic_keys = 0;
}

}  // namespace present_detail

using namespace present_detail;

// Does nothing when repeated, since the masks and the held-key table are empty after the first
// call.
void present_release_input() {
    if (s_buttons || s_pad_buttons) {
        s_buttons = s_pad_buttons = 0;
        if (s_captured) {
            SDL_CaptureMouse(SDL_FALSE);
            s_captured = 0;
        }
        if (present_title.GameMouse) present_title.GameMouse(s_at_x, s_at_y, 0);
    }
    present_release_held();
}

// Writes both outputs even when it returns 0; they are then still zero.
int present_visual_pointer(double* x, double* y) {
    *x = s_visual_x;
    *y = s_visual_y;
    return s_visual_known;
}

unsigned present_synthetic_keys() {
    return s_synthetic_keys;
}
