// The mouse driver: position, ranges, motion counters and the user event handler, fed from the
// host pointer by the poll step, and the INT 33h service.
#pragma once
#include <atomic>
#include <cstddef>

#include "runtime/types.h"

struct dos32_mouse_state {
    i32 x, y;
    i32 buttons;  // bit 0 left, bit 1 right, bit 2 middle
    i32 x_min, x_max;
    i32 y_min, y_max;
    i32 mickey_x, mickey_y;
    i32 visible;
    u32 handler;  // guest address of the user event handler, 0 = none
    u32 event_mask;
    u32 events;
    // The host half, written by the main thread under the input lock.
    i32 host_x, host_y;
    i32 host_buttons;
    i32 relative;
    i32 reserved0;
    double motion_x, motion_y;
    double frac_x, frac_y;
    u8 reserved1[8];  // keeps the record at the 112 bytes of the state file
};
static_assert(sizeof(dos32_mouse_state) == 112);
static_assert(offsetof(dos32_mouse_state, motion_x) == 72);

extern dos32_mouse_state mouse;
// Set when new host pointer data waits for the poll step.
extern std::atomic<int> mouse_dirty;

// Event bits of the INT 33h standard.
enum : u32 {
    kMouseMoved = 1,
    kMouseLeftDown = 2,
    kMouseLeftUp = 4,
    kMouseRightDown = 8,
    kMouseRightUp = 16,
    kMouseMiddleDown = 32,
    kMouseMiddleUp = 64,
};

// Host entry points (main thread). x and y are in the picture space of the current mode.
void dos32_mouse(int x, int y, int buttons);
void dos32_mouse_move(int buttons, double dx, double dy);

// The host pointer data one poll step takes (under the input lock).
struct MouseHostData {
    i32 x, y, buttons, relative;
    double motion_x, motion_y;
};
void mouse_take_host_data(MouseHostData& out);
// The mouse part of the poll step: updates the driver from the data and calls the handler.
void mouse_step(const MouseHostData& data);

// The ranges a reset gives for the current video mode.
void mouse_reset_range();
// A new run or a state load forgets waiting host data.
void mouse_reset_pending();
