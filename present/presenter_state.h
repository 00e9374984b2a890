// State shared by the presenter's own files (loop, window, input, GPU path). Main thread
// only, except the closing flag.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "present/pointer.h"
#include "present/present_types.h"

namespace present_detail {

struct Effective {
    int render_w, render_h, filter, out_w, out_h, out_x, out_y;
};

extern SDL_Window* s_wnd;
extern int s_cw, s_ch;
extern present_frame s_frame;
extern mb_rect_t s_dst;
extern Effective s_effective;
extern std::atomic<bool> s_closing;

// Pointer and buttons (pointer follow and input routing).
extern mb_pointer_state s_pointer;
extern int s_at_x, s_at_y;
extern double s_pad_x, s_pad_y;
extern double s_visual_x, s_visual_y;
extern uint8_t s_visual_known;
extern unsigned s_buttons, s_pad_buttons;
extern int s_captured;

// Window operations used by the loop and the input routing.
void remember_place();
void relayout();
void fit_picture();
void place_initial(int* x, int* y, int* w, int* h);

// Input routing of one SDL event (keys, mouse, wheel, focus).
void route_input(const SDL_Event& e);

// The GPU frame: returns false when it failed and the plain renderer must take over.
bool gpu_frame();
bool gpu_failed();
void release_all();

// Returns the presenter to its state at program start (tests run several sessions).
void reset_for_tests();
void reset_input();
void reset_gpu();

// Optional probe that receives the finished window picture (top row first, XRGB) just
// before it is shown; used by the read-back tests and by nothing else.
extern void (*s_probe)(const uint32_t* pixels, int width, int height);

// Logs a line once and counts the repeats instead of writing it again.
void log_once(const char* key, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace present_detail
