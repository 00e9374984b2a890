/*
 * Serves as the presenter's callback set: FillPresenterHost hands these functions over, and the
 * presenter's side calls them. GameFrame crops the guest picture and stores the crop in g_view,
 * which GameMouse later adds back to pointer positions and GameTick passes to the controller step.
 * GameTick does the periodic work and then sleeps out the rest of the refresh period, while
 * GamePresented counts shown frames and logs changes of the output. The hook pointers start null,
 * and their callers test them first.
 */
#include "host/session/presenter_callbacks.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "assists/aids/full_map.h"
#include "assists/overlay/settings_menu.h"
#include "host/platform/logger.h"
#include "host/platform/settings.h"
#include "host/session/game_options.h"
#include "host/session/map_screen.h"
#include "host/session/present_settings.h"
#include "host/session/session_records.h"
#include "host/session/session_state.h"
#include "host/session/tick_input.h"
#include "present/geometry.h"
#include "present/presenter.h"
#include "runtime/cpu_state.h"
#include "runtime/input.h"
#include "runtime/mouse.h"
#include "runtime/screen_readout.h"
#include "runtime/vga.h"

namespace mb::session {

std::atomic<uint64_t> g_frames_presented{0};
std::atomic<int> g_scene_capture_requested{0};
fps_counter_t g_fps;
bool (*g_options_take_changed)() = nullptr;
void (*g_audio_tick)() = nullptr;
void (*g_speech_wake)() = nullptr;
unsigned (*g_audio_underruns)() = nullptr;
int (*g_mouse_percent)(int option) = nullptr;

namespace {
// Largest guest frame side accepted; dos32_frame gets it as the limit for both dimensions.
// g_screen and g_pixels each take 2048 * 2048 * 4 bytes, or 16 MiB.
constexpr int kMax = 2048;
std::vector<uint32_t> g_screen(kMax * kMax), g_pixels(kMax * kMax), g_video(432 * 320);
// The crop of the latest frame. The 320x200 start value gives pointer and controller code a usable
// width and a zero offset before the first frame arrives.
mb_frame_view_t g_view{0, 0, 320, 200, 4, 3};
int g_effective_width = 0, g_effective_height = 0;
int g_last_width = 0, g_last_height = 0;
bool g_logged_backend = false;
int g_mouse_buttons = 0;
uint32_t g_gdi_menu_note_until = 0;
// Time of the last accepted capture request in milliseconds; 0 means there was none.
uint32_t last_request = 0;
// The five values last logged by GamePresented. The -1 entries differ from a zeroed record, so
// even an all-zero first result is logged.
int last_effective[5] = {-1, -1, -1, -1, -1};
int logged_mouse_sen = -1;
double g_last_tick = 0;

double steady_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// The cast drops the high bits, so the value wraps after about 49.7 days. Callers therefore
// compare times by subtracting, not with a plain less-than.
uint32_t now_ms() { return static_cast<uint32_t>(now_ns() / 1000000); }
void info(const std::string& s) { Log().Write("info", s); }
}  // namespace

uint64_t FramesPresented() { return g_frames_presented.load(); }

int GameFrame(present_frame* out) {
    int fw = 0, fh = 0;
    // Without a guest frame, *out and the stored view keep their previous contents.
    if (!dos32_frame(g_screen.data(), kMax, kMax, &fw, &fh)) return 0;
    const int mode = dos32_video_mode();
    mb_frame_view_t view;
    mb_frame_view(&view, fw, fh, mode);
    // Rows in g_screen lie fw pixels apart, while g_pixels is packed at the view's own width. A
    // 320-wide view at x 10 of a 640-wide frame thus reads row 1 from index 650 and writes it at
    // index 320.
    for (int r = 0; r < view.height; ++r)
        std::memcpy(&g_pixels[static_cast<size_t>(r) * view.width],
                    &g_screen[static_cast<size_t>(view.y + r) * fw + view.x], view.width * 4);
    g_view = view;
    g_effective_width = view.width;
    g_effective_height = view.height;
    if (!g_logged_backend) {
        g_logged_backend = true;
        info(std::string("video: presenter backend ") +
             (g_present.plain_renderer ? "SDL renderer" : "SDL GPU"));
    }
    // A new framebuffer size also restarts the count of logged movie inputs, which gives the next
    // movie its own quota in the log.
    if (fw != g_last_width || fh != g_last_height) {
        g_movie_inputs = 0;
        g_last_width = fw, g_last_height = fh;
        info("video: framebuffer " + FormatResolution(fw, fh) + ", picture " +
             FormatResolution(view.width, view.height) + " at " + std::to_string(view.x) + "," +
             std::to_string(view.y));
    }
    *out = present_frame{};
    out->pixels = g_pixels.data();
    out->width = view.width;
    out->height = view.height;
    out->bits = 32;
    out->pitch = view.width * 4;
    out->aspect_w = view.aspect_w;
    out->aspect_h = view.aspect_h;
    // A 576x320 view in mode 0x101 is additionally offered at 432x320, three quarters of the
    // width. Both pictures go out together, and g_video is sized for exactly this case.
    if (view.width == 576 && view.height == 320 && mode == 0x101) {
        mb_movie_unwiden(g_pixels.data(), 576, g_video.data());
        out->movie = g_video.data();
        out->movie_w = 432;
        out->movie_h = 320;
    }
    return 1;
}

void GameKey(int scancode, int pressed) {
    if (pressed) {
        // The longest text is "key 0x" plus eight hex digits and the terminator, 15 bytes, so 24
        // are enough.
        char text[24];
        std::snprintf(text, sizeof text, "key 0x%X", static_cast<unsigned>(scancode));
        LogMovieInput(text);
    }
    // A Space the skip logic took reaches the game neither pressed nor released.
    if (scancode == 57 && SkipButton(g_skip_key, pressed != 0, MB_SKIP_KEYBOARD)) return;
    dos32_key(static_cast<unsigned>(scancode), pressed);
    if (g_speech_wake) g_speech_wake();
}

void GameMouse(int x, int y, int buttons) {
    // Bits set now but not before: going from buttons 1 to 3 gives 2. Holding or releasing a
    // button therefore logs nothing.
    const int newly = buttons & ~g_mouse_buttons;
    if (newly) LogMovieInput("mouse button " + std::to_string(newly));
    g_mouse_buttons = buttons;
    // The presenter's coordinates are relative to the cropped picture; the view's offset turns
    // them back into full framebuffer positions.
    dos32_mouse(x + g_view.x, y + g_view.y, buttons);
}

void GameAction(int code) {
    switch (code) {
        case 1:
            // With the plain renderer the menu stays shut, and GameNote shows a hint for the next
            // 4000 ms instead.
            if (g_present.plain_renderer) {
                g_gdi_menu_note_until = now_ms() + 4000;
                info("menu: unavailable with GDI");
                break;
            }
            if (g_menu.open)
                sm_close(&g_menu);
            else
                sm_open(&g_menu);
            info(std::string("menu: ") + (g_menu.open ? "open" : "closed"));
            break;
        case 2:
            g_frame_counter = !g_frame_counter;
            info(std::string("input: frame counter ") + (g_frame_counter ? "on" : "off"));
            StorePresentSettings();
            break;
        case 3: {
            const uint32_t now = now_ms();
            // Requests less than 1500 ms after the last accepted one are dropped. A dropped
            // request does not move last_request, so holding the key still gets a capture through
            // once the interval has passed.
            if (last_request != 0 && now - last_request < 1500) break;
            last_request = now;
            g_scene_capture_requested.exchange(1);
            info("capture: requested");
            break;
        }
        case 4:
            // Toggles the map. A refused open is logged only with detailed logging.
            if (g_map.open)
                CloseMap(nullptr);
            else if (!OpenMap("F1") && g_detailed_log)
                info("map: not available here");
            break;
        default: break;
    }
}

void GameChanged() { StorePresentSettings(); }

void GamePresented() {
    ++g_frames_presented;
    fps_counter_present(&g_fps, now_ns());
    present_effective e{};
    present_get_effective(&e);
    const int values[5] = {e.render_w, e.render_h, e.filter, e.out_w, e.out_h};
    // Runs for every presented frame, so an unchanged result ends here and the log gets a line
    // only when one of the five values moves.
    if (std::equal(values, values + 5, last_effective)) return;
    std::copy(values, values + 5, last_effective);
    const std::string area = e.render_w ? "Enhanced scene target " + FormatResolution(e.render_w, e.render_h)
                                        : std::string("Original framebuffer");
    const std::string renderer =
        g_present.enhanced
            ? std::string("enhanced ") +
                  mb_render_resolutions[std::clamp(g_present.render_resolution, 0, 7)].value
            : std::string("original");
    info("video: effective: " + area + ", filter " + mb_filters[std::clamp(e.filter, 0, 2)].value +
         ", picture area " + FormatResolution(e.out_w, e.out_h) + " (selected renderer " + renderer + ")");
}

const char* GameNote() {
    // The returned pointer refers to this static buffer or to a literal; the caller must not free
    // it, and the next call may overwrite the text.
    static char buffer[96];
    // The difference is read as signed so that the comparison survives the wrap of now_ms. With
    // the deadline at 5000 and the time at 4000 it is 1000 and the note shows; from 5000 on it is
    // zero or negative.
    if (g_present.plain_renderer && static_cast<int32_t>(g_gdi_menu_note_until - now_ms()) > 0)
        return "the F10 menu needs SDL GPU (Vulkan)";
    buffer[0] = 0;
    if (g_effective_width > 0 && g_resolution_title)
        std::snprintf(buffer, sizeof buffer, "%dx%d", g_effective_width, g_effective_height);
    if ((g_fps_title || (g_present.plain_renderer && g_frame_counter)) && g_fps.fps > 0) {
        char rate[32];
        fps_counter_text(rate, sizeof rate, g_fps.fps);
        // The rate is appended behind the resolution: "640x480" gives n = 7, so the separator and
        // rate start at offset 7 with 89 bytes left. Without a resolution the separator is
        // omitted.
        const std::size_t n = std::strlen(buffer);
        std::snprintf(buffer + n, sizeof buffer - n, "%s%s", n ? " | " : "", rate);
    }
    return buffer[0] ? buffer : nullptr;
}

// At most every 5 s: dropped key messages without a keyboard key and audio underruns, each
// logged when its count changed.
static void HealthLines(double now) {
    static double next_check = 0;
    static unsigned logged_synthetic = 0, logged_underruns = 0;
    if (next_check > now) return;
    next_check = now + 5;
    // The counters are running totals and only the growth is logged: 12 at the last line and 15
    // now reports 3.
    const unsigned synthetic = present_synthetic_keys();
    if (synthetic != logged_synthetic) {
        info("input: " + std::to_string(synthetic - logged_synthetic) +
             " key message(s) without a keyboard key dropped (controller navigation keys)");
        logged_synthetic = synthetic;
    }
    const unsigned underruns = g_audio_underruns ? g_audio_underruns() : 0;
    if (underruns != logged_underruns) {
        Log().Write("warn", "audio: " + std::to_string(underruns - logged_underruns) +
                                " output underrun(s)");
        logged_underruns = underruns;
    }
}

void GameTick(double seconds) {
    MovieSkipStep();
    if (g_audio_tick) g_audio_tick();
    const double now = steady_seconds();
    // Every reported change pushes the write back to half a second from now, which gathers a burst
    // into one write. Changes at 10.0 and 10.3 s make it due at 10.8 s; a due time of 0 means
    // nothing is waiting.
    if (g_options_take_changed && g_options_take_changed()) g_options_due = now + 0.5;
    if (g_options_due > 0 && g_options_due <= now) WriteGameOptions();
    // The Mouse Sensitivity option lives in guest memory, which exists only while a run holds
    // it; the video lock keeps a restart from releasing it under this read.
    if (g_detailed_log) {
        std::lock_guard<std::recursive_mutex> lock(video_lock());
        if (g_mem_base) {
            // The clamp keeps the value in 0 to 9 before it reaches the percent hook. The first
            // reading is logged as a change from -1.
            const int sen = std::clamp<int>(rd16(0x69C6A6), 0, 9);
            if (sen != logged_mouse_sen) {
                const int percent = g_mouse_percent ? g_mouse_percent(sen) : 100;
                info("input: Mouse Sensitivity " + std::to_string(logged_mouse_sen) + " -> " +
                     std::to_string(sen) + ": the pointer's moves at " + std::to_string(percent) +
                     "% (the controller's cursor speed is separate)");
                logged_mouse_sen = sen;
            }
        }
    }
    ControllerStep(g_view.width, seconds);
    HealthLines(steady_seconds());
    fps_counter_idle(&g_fps, now_ns());
    // An unknown refresh rate counts as 60 Hz.
    const int rate = present_refresh_rate();
    const double period = rate > 0 ? 1.0 / rate : 1.0 / 60.0;
    if (g_last_tick > 0) {
        const double wait = g_last_tick + period - steady_seconds();
        // Sleeps only for the part of the period the work left over: at 50 Hz, a last tick at
        // 1.000 s and a time of 1.015 s leave 5 ms. A late tick does not sleep, and a wait of 0.2
        // s or more is ignored.
        if (wait > 0 && wait < 0.2) {
            timespec left{static_cast<time_t>(wait), static_cast<long>((wait - static_cast<time_t>(wait)) * 1e9)};
            // An interrupted nanosleep stores the remaining time in left, so the loop continues
            // the same wait instead of starting it over.
            while (nanosleep(&left, &left) != 0) {
            }
        }
    }
    // Stamped after the sleep, so one slow tick does not make the following ones hurry to catch
    // up.
    g_last_tick = steady_seconds();
}

void FillPresenterHost() {
    // Starts from an empty record, so callbacks not assigned below keep their defaults.
    present_title = PresenterHost{};
    present_title.title = kTitle;
    present_title.GameFrame = GameFrame;
    present_title.GameKey = GameKey;
    present_title.GameMouse = GameMouse;
    present_title.GameTick = GameTick;
    present_title.GameAction = GameAction;
    present_title.GameChanged = GameChanged;
    present_title.GamePresented = GamePresented;
    present_title.GameNote = GameNote;
}

}  // namespace mb::session
