// The presentation loop: window start-up, the per-iteration sequence (events, tick,
// frame, title, presentation), the plain-renderer frame and shutdown.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "present/picture.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

PresenterHost present_title;
PresentSettings g_present;

namespace present_detail {

SDL_Window* s_wnd;
int s_cw, s_ch;
present_frame s_frame;
mb_rect_t s_dst;
Effective s_effective;
std::atomic<bool> s_closing;
void (*s_probe)(const uint32_t* pixels, int width, int height);

namespace {

// Counter value of the previous iteration that got as far as the tick; 0 means none yet, which
// makes the first step 0 seconds.
Uint64 s_last_tick;
SDL_Renderer* s_renderer;
SDL_Texture* s_soft;
// Size of s_soft, recorded only when its creation succeeded.
int s_soft_w, s_soft_h;
std::vector<uint32_t> s_probe_buf;

// The text last written under one key and how often it has been suppressed since.
struct Repeat {
    std::string text;
    long repeats = 0;
};
std::map<std::string, Repeat> s_repeats;

// Writes the counts that no later, different line has brought out. present_run calls it once the
// loop has ended.
void flush_repeats() {
    for (auto& [key, r] : s_repeats)
        if (r.repeats > 0)
            std::fprintf(stderr, "[present] last line repeated %ld more times\n", r.repeats);
    s_repeats.clear();
}

// Rebuilds the title on each iteration but calls SDL only when the text differs from the last one
// set. Text beyond 255 characters is cut off.
void caption() {
    static char shown[256];
    const char* title = present_title.title ? present_title.title : "";
    const char* note = present_title.GameNote ? present_title.GameNote() : nullptr;
    char text[256];
    if (note && *note)
        std::snprintf(text, sizeof text, "%s | %s", title, note);
    else
        std::snprintf(text, sizeof text, "%s", title);
    if (std::strcmp(text, shown) != 0) {
        SDL_SetWindowTitle(s_wnd, text);
        std::memcpy(shown, text, sizeof shown);
    }
}

// Draws s_frame through SDL's own renderer, creating renderer and texture on first need because
// the GPU path does without them. A failed step skips the drawing, yet GamePresented and the delay
// still follow, so the host keeps its rhythm.
void plain_frame() {
    const uint32_t* rows = present_xrgb(&s_frame);
    if (rows) {
        if (!s_renderer) {
            s_renderer = SDL_CreateRenderer(s_wnd, -1, 0);
            if (!s_renderer) {
                log_once("renderer", "[present] no renderer either: %s\n", SDL_GetError());
            } else {
                SDL_RendererInfo info;
                SDL_GetRendererInfo(s_renderer, &info);
                std::fprintf(stderr, "[present] SDL renderer: %s\n", info.name);
            }
        }
        if (s_renderer) {
            // A texture's size is fixed at creation, so a picture of another size needs a new one.
            if (s_soft && (s_soft_w != s_frame.width || s_soft_h != s_frame.height)) {
                SDL_DestroyTexture(s_soft);
                s_soft = nullptr;
                s_soft_w = s_soft_h = 0;
            }
            if (!s_soft) {
                s_soft =
                    SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, s_frame.width, s_frame.height);
                if (s_soft) {
                    s_soft_w = s_frame.width;
                    s_soft_h = s_frame.height;
                }
            }
            if (s_soft) {
                SDL_UpdateTexture(s_soft, nullptr, rows, s_frame.width * 4);
                // Only bilinear filtering is smoothed here; sharp is drawn as nearest.
                SDL_SetTextureScaleMode(
                    s_soft, g_present.filter == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
                SDL_SetRenderDrawColor(s_renderer, 0, 0, 0, 255);
                // Blackens the whole window first, which leaves the bars around the picture black.
                SDL_RenderClear(s_renderer);
                // SDL wants a width and height: left 160 and exclusive right 1120 give 960.
                SDL_Rect dst{s_dst.left, s_dst.top, s_dst.right - s_dst.left,
                             s_dst.bottom - s_dst.top};
                SDL_RenderCopy(s_renderer, s_soft, nullptr, &dst);
                // The read-back has to come before SDL_RenderPresent, after which the back
                // buffer's contents are no longer defined.
                if (s_probe) {
                    int w = 0, h = 0;
                    SDL_GetRendererOutputSize(s_renderer, &w, &h);
                    s_probe_buf.assign(size_t(w) * h, 0);
                    if (SDL_RenderReadPixels(s_renderer, nullptr, SDL_PIXELFORMAT_RGB888,
                                             s_probe_buf.data(), w * 4) == 0)
                        s_probe(s_probe_buf.data(), w, h);
                }
                SDL_RenderPresent(s_renderer);
            }
        }
    }
    if (present_title.GamePresented) present_title.GamePresented();
    // Paces this path, as the renderer was created without asking for vsync; 16 ms caps it at
    // roughly 60 pictures a second.
    SDL_Delay(16);
}

void iteration() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            s_closing.store(true, std::memory_order_release);
        } else if (e.type == SDL_WINDOWEVENT) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    s_closing.store(true, std::memory_order_release);
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    remember_place();
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    relayout();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    route_input(e);
                    break;
                default:
                    break;
            }
        } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEMOTION ||
                   e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                   e.type == SDL_MOUSEWHEEL) {
            route_input(e);
        }
    }
    // Once closing is requested, no further tick or frame callback is made.
    if (s_closing.load(std::memory_order_acquire)) return;
    // A minimized window neither ticks nor draws, and the sleep keeps the loop from spinning.
    // s_last_tick stays as it was, so the pause shows up in the next dt.
    if (SDL_GetWindowFlags(s_wnd) & SDL_WINDOW_MINIMIZED) {
        SDL_Delay(50);
        return;
    }
    Uint64 now = SDL_GetPerformanceCounter();
    if (present_title.GameTick) {
        double dt = 0;
        if (s_last_tick != 0) {
            dt = double(now - s_last_tick) / double(SDL_GetPerformanceFrequency());
            // Caps the step after a stall: 10 seconds spent minimized reach the game as 0.25.
            if (dt > 0.25) dt = 0.25;
        }
        present_title.GameTick(dt);
    }
    s_last_tick = now;
    if (present_title.GameFrame) {
        present_frame f{};
        // A zero return leaves s_frame alone, so the previous picture is presented again.
        if (present_title.GameFrame(&f)) {
            bool shape = f.width != s_frame.width || f.height != s_frame.height ||
                         f.aspect_w != s_frame.aspect_w || f.aspect_h != s_frame.aspect_h;
            // Stored before fit_picture, which takes no argument and can learn the new shape only
            // from shared state.
            s_frame = f;
            if (shape) {
                fit_picture();
                // The pointer is kept in picture pixels, so a position from the old shape would be
                // wrong in the new one. Doing this for each frame would undo scaled following.
                mb_pointer_reset(&s_pointer);
            }
        }
    }
    caption();
    if (!s_frame.pixels || s_cw <= 0 || s_ch <= 0) return;
    if (g_present.plain_renderer) {
        plain_frame();
    } else if (gpu_failed()) {
        // The switch is written into the settings, so later iterations go straight to the plain
        // path. The GPU objects are released before plain_frame puts an SDL renderer on the same
        // window, and the current picture is still shown in this iteration.
        g_present.plain_renderer = 1;
        release_all();
        plain_frame();
    } else if (!gpu_frame()) {
        g_present.plain_renderer = 1;
        release_all();
        plain_frame();
    }
}

}  // namespace

// Compares the formatted text with the last one under the same key. For the lines A, A, A, B it
// writes A, then a count of 2 repeats, then B. Text beyond 511 characters is cut off before the
// comparison.
void log_once(const char* key, const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Repeat& r = s_repeats[key];
    if (r.text == text) {
        r.repeats += 1;
        return;
    }
    if (r.repeats > 0)
        std::fprintf(stderr, "[present] last line repeated %ld more times\n", r.repeats);
    r.text = text;
    r.repeats = 0;
    std::fputs(text, stderr);
}

// Drops pending repeat counts without writing them. The window, the plain renderer and the
// settings are not touched here.
void reset_for_tests() {
    s_closing.store(false);
    s_frame = present_frame{};
    s_dst = mb_rect_t{};
    s_effective = Effective{};
    s_cw = s_ch = 0;
    s_last_tick = 0;
    s_repeats.clear();
    reset_input();
    reset_gpu();
}

}  // namespace present_detail

using namespace present_detail;

// Only raises the flag, so it may be called from another thread; present_run leaves its loop at
// the next check and does the teardown itself. present_run does not clear the flag, so a close
// requested before it starts ends the session before the first iteration.
void present_close() {
    s_closing.store(true, std::memory_order_release);
}

void present_set_probe(void (*probe)(const uint32_t*, int, int)) {
    s_probe = probe;
}

void present_run() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Mirebrook Ravudiduze");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "[present] no video: %s\n", SDL_GetError());
        return;
    }
    int x, y, w, h;
    place_initial(&x, &y, &w, &h);
    // SDL reads these attributes when it creates the window, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const char* title = present_title.title ? present_title.title : "";
    // Created hidden so that it appears only once it has been positioned.
    s_wnd = SDL_CreateWindow(
        title, x, y, w, h,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
    if (!s_wnd) {
        std::fprintf(stderr, "[present] no window: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_SetWindowPosition(s_wnd, x, y);
    SDL_ShowWindow(s_wnd);
    relayout();
    if (g_present.borderless) SDL_SetWindowFullscreen(s_wnd, SDL_WINDOW_FULLSCREEN_DESKTOP);
    while (!s_closing.load(std::memory_order_acquire)) iteration();
    // Needs the window, so it runs before anything is destroyed.
    remember_place();
    // The overlay is handed the presenter's OpenGL context, so it lets go before release_all runs.
    if (present_title.GameOverlayRelease) present_title.GameOverlayRelease();
    release_all();
    // The texture belongs to the renderer and the renderer to the window, which fixes this order.
    if (s_soft) SDL_DestroyTexture(s_soft);
    if (s_renderer) SDL_DestroyRenderer(s_renderer);
    // Cleared so that another present_run creates new objects instead of using destroyed ones.
    s_soft = nullptr;
    s_renderer = nullptr;
    s_soft_w = s_soft_h = 0;
    SDL_DestroyWindow(s_wnd);
    s_wnd = nullptr;
    flush_repeats();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
