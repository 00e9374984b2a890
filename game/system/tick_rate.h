// The game tick's pace: interval timer 2 restarted with the tick period, or no pacing at all.
#pragma once
#include "runtime/guest/memory_view.h"

namespace sys {

constexpr mb::guest::Global<i32> tick_period_us{0x69A15C};
// 0: paced; -1: not paced.
constexpr mb::guest::Global<i16> tick_pacing{0x69C522};
constexpr mb::guest::Global<i16> tick_pacing_saved{0x69C4E6};

constexpr i32 kTickRestore = -1;
constexpr i32 kTickSuspend = 0;

// A positive rate in ticks per second, or kTickSuspend / kTickRestore.
void tick_rate_set(i32 rate);

// The lead party member's attack rating with a hand.
i32 party_lead_attack_rating(i16 hand);

}  // namespace sys
