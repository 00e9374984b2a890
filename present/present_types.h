// Records shared between the presenter and the session host: the picture a frame hands
// over, the presentation settings and the host's record of callbacks.
#pragma once

#include <cstdint>

struct present_scene_input;

// Where the picture lies in the window, in drawable pixels; right and bottom exclusive.
struct mb_rect_t {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The part of the emulated screen shown and the display aspect it is meant to have.
struct mb_frame_view_t {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t aspect_w;
    int32_t aspect_h;
};

// One game picture as the host's frame callback delivers it.
struct present_frame {
    const void* pixels;  // first row; valid until the next GameFrame call
    int32_t width;
    int32_t height;
    int32_t bits;             // 8, 16 or 32
    int32_t pitch;            // bytes per row; 0 means width * bits / 8
    const uint32_t* palette;  // 256 entries 0x00RRGGBB for 8-bit pictures
    int32_t aspect_w;         // <= 0: the picture's own pixel shape
    int32_t aspect_h;
    const uint32_t* movie;  // movie_w * movie_h packed XRGB pixels, or null
    int32_t movie_w;
    int32_t movie_h;
    const present_scene_input* scene;  // enhanced renderer input, or null
};

// The presentation settings, read throughout and partly written by the presenter.
struct PresentSettings {
    int32_t filter;  // 0 nearest, 1 bilinear, 2 sharp
    int32_t integer_scaling;
    int32_t vivid;
    int32_t borderless;
    int32_t vsync;
    int32_t stretch;
    int32_t plain_renderer;
    int32_t monitor;  // 1-based
    int32_t video_enhance;
    int32_t enhanced;
    int32_t render_resolution;
    int32_t window_width;
    int32_t window_height;
    int32_t place_x;
    int32_t place_y;
    int32_t place_width;
    int32_t place_height;
    char graphics_card[144];
};

// The presenter's host record. Every slot may be null; the presenter skips null slots.
//
// GameOverlay receives the presenter's OpenGL objects: `device` is the SDL_GLContext,
// `command_buffer` is unused (null: OpenGL records immediately), `target` is the name of
// the framebuffer holding the presented picture (0, the window's back buffer).
struct PresenterHost {
    const char* title;
    int (*GameFrame)(present_frame* out);
    void (*GameKey)(int code, int pressed);
    void (*GameMouse)(int x, int y, int buttons);
    void (*GameTick)(double seconds);
    void (*GameAction)(int action);
    void (*GameChanged)();
    void (*GamePresented)();
    const char* (*GameNote)();
    void (*GameOverlay)(void* device, void* command_buffer, unsigned target, int width, int height);
    void (*GameOverlayRelease)();
    int (*GameOverlayOpen)();
    void (*GameOverlayKey)(unsigned vk, int down, int repeat);
    void (*GameOverlayPointer)(int kind, int x, int y);
    int (*MapAvailable)();
    int (*PointerPercent)();
};

extern PresenterHost present_title;
extern PresentSettings g_present;
