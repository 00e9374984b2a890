// Interval timers: periods in microseconds measured against the 1/96-second tick count.
#pragma once
#include "runtime/types.h"

namespace gfx {

#pragma pack(push, 1)
struct IntervalTimer {
    u32 start_tick;
    u32 end_tick;
    u32 period_ticks;
    u32 repeating;
    u32 pending;
};
#pragma pack(pop)

constexpr u32 kIntervalTimerSlots = 10;

// The tick count, advanced by the sound module's 96-per-second timer event.
u32 interval_tick_count();
void interval_tick_count_set(u32 value);

void interval_timer_start(i32 slot, u32 period, i32 repeating);
i32 interval_timer_expired(i32 slot);

}  // namespace gfx
