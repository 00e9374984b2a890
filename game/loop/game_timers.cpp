// The game timers: ten one-shot slots counted down by the game tick. Until the timer module
// lands this holds only the start of a timer, the least that the background sounds need; the
// countdown and the callback table come with the module.
#include "game/loop/main_loop.h"
#include "runtime/guest/routine.h"

namespace loop {
namespace {

#pragma pack(push, 1)
struct GameTimer {
    i16 active;        // 0 free, 1 running
    i16 keep_running;  // non-zero: also counts while paused and in screen modes 4 and 5
    u32 period;
    i32 remaining;
    i8 callback;  // index into the timer callback table
};
#pragma pack(pop)
MB_RECORD_SIZE(GameTimer, 13);
MB_FIELD_AT(GameTimer, keep_running, 2);
MB_FIELD_AT(GameTimer, period, 4);
MB_FIELD_AT(GameTimer, remaining, 8);
MB_FIELD_AT(GameTimer, callback, 12);

mb::guest::GuestPtr<GameTimer> timer_at(i16 slot) {
    return mb::guest::GuestPtr<GameTimer>(kGameTimers) + slot;
}
}  // namespace

i16 timer_start(i32 period, i8 callback, i16 keep_running) {
    mb::guest::FuncScope f(kTimerStartVa);
    i16 slot = 0;
    while (slot < kGameTimerCount && timer_at(slot)->active != 0) ++slot;
    // With every slot busy no timer starts and nothing is written outside the table.
    if (slot == kGameTimerCount) return slot;
    const auto t = timer_at(slot);
    t->active = 1;
    t->keep_running = keep_running;
    t->period = static_cast<u32>(period);
    t->remaining = period;
    t->callback = callback;
    return slot;
}

MB_GUEST_ROUTINE(kTimerStartVa, timer_start, mb::guest::Watcom);

}  // namespace loop
