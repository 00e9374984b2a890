// Frame geometry: the picture rectangle in the window, the frame view of the emulated
// screen, pointer mapping back into the picture, window sizes and the movie unwiden step.
// Pure functions: nothing is allocated and no state is kept.
#pragma once

#include <cstdint>

#include "present/present_types.h"

struct mb_window_size_t {
    const char* name;
    int32_t width;
    int32_t height;
};

constexpr int kWindowSizeCount = 9;
extern const mb_window_size_t mb_window_sizes[kWindowSizeCount];

constexpr int kMovieViewX = 32;
constexpr int kMovieViewY = 15;
constexpr int kMovieViewW = 576;
constexpr int kMovieViewH = 320;
constexpr int kMovieW = 432;
constexpr int kMovieH = 320;

void present_fit(int32_t window_w, int32_t window_h, const present_frame* frame, int integer,
                 int stretch, mb_rect_t* out);
mb_rect_t mb_present_rect(int32_t window_w, int32_t window_h, int32_t aspect_w, int32_t aspect_h,
                          int32_t stretch);
void present_to_frame_exact(const mb_rect_t* rect, int32_t frame_w, int32_t frame_h, int32_t x,
                            int32_t y, double* out_x, double* out_y);
void present_to_frame(const mb_rect_t* rect, int32_t frame_w, int32_t frame_h, int32_t x, int32_t y,
                      int32_t* out_x, int32_t* out_y);
mb_frame_view_t* mb_frame_view(mb_frame_view_t* out, int32_t screen_w, int32_t screen_h,
                               int32_t video_mode);
void mb_movie_unwiden(const uint32_t* src, int32_t src_stride, uint32_t* dst);
int mb_window_size_index(const char* name);
int mb_parse_size(const char* text, int32_t* out_w, int32_t* out_h);
mb_window_size_t mb_fit_window(mb_window_size_t size, int32_t left, int32_t top, int32_t right,
                               int32_t bottom);
int mb_monitor_index(int32_t setting, int32_t count);
