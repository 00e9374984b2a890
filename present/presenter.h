// The presenter: the desktop window, the per-frame presentation loop and the queries the
// session host's callbacks make about the window, input and presentation.
#pragma once

#include <SDL.h>

#include <cstdint>

// Effective presentation: render size (enhanced scene target, else 0 x 0), filter used,
// the picture rectangle's size and position in drawable pixels.
struct present_effective {
    int render_w;
    int render_h;
    int filter;
    int out_w;
    int out_h;
    int out_x;
    int out_y;
};

void present_run();
void present_close();

SDL_Window* present_window();
void present_client(int* width, int* height);
int present_dpi();
int present_refresh_rate();
void present_relayout();
void present_set_fullscreen(int on);
void present_get_effective(present_effective* out);

void present_release_input();
int present_visual_pointer(double* x, double* y);
unsigned present_synthetic_keys();

// The texture format of the presented picture's target (GL_RGBA8), 0 without a device.
int present_gpu_format();

// Read-back probe: receives every finished window picture (top row first, 0x00RRGGBB,
// drawable size) just before it is shown. Null switches it off. Tests use it.
void present_set_probe(void (*probe)(const uint32_t* pixels, int width, int height));

// The display-scale and refresh-rate rules behind present_dpi and present_refresh_rate.
int present_dpi_for_scale(double scale);
int present_refresh_for_rate(double rate);
