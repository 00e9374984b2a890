// The monitor list: displays primary first, with bounds, usable area and name.
#pragma once

#include <cstdint>

struct mb_monitor_rect {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

struct mb_monitor_t {
    uint32_t id;
    mb_monitor_rect bounds;
    mb_monitor_rect usable;
    int32_t primary;
    char fallback_name[32];
    char name[128];
};

int mb_list_monitors(mb_monitor_t* records, int capacity);
int mb_find_monitor(int setting, mb_monitor_t* out);

// Where the display facts come from. The default source asks SDL2, which numbers its
// displays by index and names no primary display: ids are index + 1 and the primary is
// the display holding the desktop origin (0, 0), else display 0. Tests install their own.
struct mb_display_source {
    bool (*video_ready)();
    int (*count)();  // -1: no display array
    uint32_t (*id)(int index);
    uint32_t (*primary)();  // 0: none
    bool (*bounds)(uint32_t id, int* x, int* y, int* w, int* h);
    bool (*usable)(uint32_t id, int* x, int* y, int* w, int* h);
    const char* (*name)(uint32_t id);
};
void mb_set_display_source(const mb_display_source* source);  // null: SDL2
