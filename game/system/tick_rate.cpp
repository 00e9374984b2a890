/*
 * Switches the game between a timed tick and no pacing, keeping one saved copy of the pacing flag
 * so that the last change can be undone.
 */
#include "game/system/tick_rate.h"

#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

constexpr u32 kTickRateSetVa = routine_va(kConfigRoutines + 10);
constexpr u32 kLeadAttackRatingVa = 0x415206;
constexpr i32 kTickTimer = 2;

}  // namespace

void tick_rate_set(i32 rate) {
    FuncScope f(kTickRateSetVa);
    // A restore brings back the flag alone; the period and the running timer stay as the last
    // positive rate left them.
    if (rate == kTickRestore) {
        tick_pacing = tick_pacing_saved;
        return;
    }
    // There is one saved level: two suspends in a row save -1, and a restore then stays unpaced.
    tick_pacing_saved = tick_pacing;
    if (rate == kTickSuspend) {
        tick_pacing = -1;
        return;
    }
    // rates below -1 are never passed; they are taken as a suspend
    if (rate < 0) {
        tick_pacing = -1;
        return;
    }
    // Whole microseconds, rounded down: 60 ticks per second give 16666. Zero was handled above, so
    // the division is defined.
    tick_period_us = 1000000 / rate;
    tick_pacing = 0;
    ext::interval_timer_start(kTickTimer, static_cast<u32>(tick_period_us.get()), 0);
}

i32 party_lead_attack_rating(i16 hand) {
    FuncScope f(kLeadAttackRatingVa);
    return ext::call_at<mb::guest::Watcom, i32>(ext::kPartyMemberAttackRating, 0,
                                                static_cast<i32>(hand), 1);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kTickRateSetVa, tick_rate_set, Watcom);
// keeps every register but EAX, as the default does
MB_GUEST_ROUTINE(kLeadAttackRatingVa, party_lead_attack_rating, Watcom);

}  // namespace sys
