/*
 * Runs ten timers against one shared tick count. Starting a timer turns its period into ticks and
 * a deadline, and polling compares the deadline with the count. A repeating timer stores missed
 * periods and reports one per poll.
 */
#include "game/graphics/interval_timers.h"

#include "game/graphics/graphics_addresses.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::GuestPtr;
using mb::guest::Watcom;

constexpr u32 kTimerData = kDataBase + 0x45000;
constexpr Global<u32> g_tick_count{kTimerData};
constexpr u32 kTimers = kTimerData + 4;

// The slot's record; null for a number outside the table.
IntervalTimer* timer(i32 slot) {
    if (slot < 0 || static_cast<u32>(slot) >= kIntervalTimerSlots) return nullptr;
    return GuestPtr<IntervalTimer>(kTimers + static_cast<u32>(slot) * sizeof(IntervalTimer))
        .
        operator->();
}

}  // namespace

u32 interval_tick_count() {
    return g_tick_count;
}
void interval_tick_count_set(u32 value) {
    g_tick_count = value;
}

void interval_timer_start(i32 slot, u32 period, i32 repeating) {
    FuncScope scope(routine_va(90));
    IntervalTimer* t = timer(slot);
    if (!t) return;
    // The added 48 makes up for periods cut to whole microseconds: 20,833 gives 2,000,016 /
    // 1,000,000 = 2 ticks, not 1. The 32-bit product holds for periods up to 44,739,242.
    const u32 ticks = (period * 96u + 48u) / 1000000u;
    const u32 now = g_tick_count;
    t->period_ticks = ticks;
    t->start_tick = now;
    t->repeating = static_cast<u32>(repeating);
    t->pending = 0;
    t->end_tick = now + ticks;
}

i32 interval_timer_expired(i32 slot) {
    FuncScope scope(routine_va(91));
    IntervalTimer* t = timer(slot);
    if (!t) return 0;
    const u32 now = g_tick_count;
    // A one-shot timer changes nothing here, so it reports 1 on every poll from its deadline until
    // restarted.
    if (t->repeating == 0) return now >= t->end_tick ? 1 : 0;
    if (t->period_ticks == 0) {
        // a period below one tick: one report per poll once due, never an endless catch-up
        if (now >= t->end_tick) t->pending = t->pending + 1;
    } else {
        // With period 10, deadline 100 and count 125, pending rises by 3 and the deadline moves to
        // 130.
        while (now >= t->end_tick) {
            t->pending = t->pending + 1;
            t->end_tick = t->end_tick + t->period_ticks;
        }
    }
    if (t->pending == 0) return 0;
    t->pending = t->pending - 1;
    return 1;
}

MB_GUEST_ROUTINE(routine_va(90), interval_timer_start, Watcom);
MB_GUEST_ROUTINE(routine_va(91), interval_timer_expired, Watcom);

}  // namespace gfx
