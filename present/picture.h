// Picture conversion into packed XRGB rows and the presentation pass's parameters.
#pragma once

#include <cstdint>

#include "present/present_types.h"

// Packed XRGB rows of the frame (the frame's own pixels when already packed, else the
// process-wide conversion buffer), or null when the buffer cannot be allocated.
const uint32_t* present_xrgb(const present_frame* frame);
// Capacity of the conversion buffer in pixels (0 until the first conversion).
int64_t present_xrgb_capacity();
// 1 when the frame is to be shown through the movie enhancement passes.
int present_frame_enhanced(const present_frame* frame);

// Filter index to the presentation shader's mode: nearest 3, bilinear 1, sharp 0.
extern const int k_shader_mode[3];
int present_shader_mode(int filter);

// The presentation pass's uniform block, 32 bytes.
struct present_uniforms {
    float src[2];
    float dst[2];
    int32_t mode;
    int32_t look;
    int32_t pad[2];
};
static_assert(sizeof(present_uniforms) == 32);

// GLSL sources of the presentation pass (kept in present/shaders/).
extern const char* const k_fullscreen_vert;
extern const char* const k_present_frag;
