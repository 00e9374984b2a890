// Movie enhancement passes: the 432 x 320 movie picture converted to floating point,
// deblocked, smoothed and enlarged into the picture rectangle.
//
// On OpenGL the "device" is the current context; present_video_prepare records its work
// immediately, and present_video_finish draws into the bound framebuffer, whose height
// it is given so that the output rectangle (origin top-left) lands where it belongs.
#pragma once

#include <cstdint>

constexpr int VIDEO_DEBLOCK = 1;
constexpr int VIDEO_SMOOTH = 2;

struct present_video_t;

present_video_t* present_video_create(void* device, int target_format);
int present_video_prepare(present_video_t* video, void* command_buffer, const uint32_t* pixels,
                          int width, int height, int mode, int vivid, int x, int y, int out_width,
                          int out_height);
void present_video_finish(present_video_t* video, void* command_buffer, int target_height);
void present_video_destroy(present_video_t* video);
const char* present_video_error();
int present_video_compile();
