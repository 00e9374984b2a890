#include "game/loop/main_loop.h"

#include "runtime/guest/routine.h"

namespace loop {
namespace {
constexpr u32 kGameExitVa = 0x4262F2;
void exit_signature(i32) {}
}  // namespace

// Until the loop's passes exist, the loop ends the run at once through its exit path.
void main_loop() {
    mb::guest::FuncScope f(0x4215DA);
    main_exit_path();
}

void main_exit_path() {
    using Exit = mb::guest::Routine<&exit_signature, mb::guest::Watcom>;
    Exit::call_through(recomp_resolve(kGameExitVa), 0);
    for (;;) recomp_backedge();  // game_exit does not return
}

// The slot's record: start tick, period in ticks of the 96 Hz counter, due tick, mode, overruns.
void interval_timer_start(i32 slot, u32 period_us, i32 mode) {
    const u32 record = 0x609B1C + 20 * static_cast<u32>(slot);
    const u32 now = rd32(0x4E4F38);
    const u32 ticks = (period_us * 96 + 48) / 1000000;
    wr32(record + 0, now);
    wr32(record + 4, ticks);
    wr32(record + 8, now + ticks);
    wr32(record + 12, static_cast<u32>(mode));
    wr32(record + 16, 0);
}

void npc_zone_clear() {}
void timers_stop_all() {}
void pending_actions_reset() {}
void event_queue_reset() {
    pending_actions_reset();
}

MB_GUEST_ROUTINE(0x4215DA, main_loop, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x42B819, npc_zone_clear, mb::guest::Watcom);
// the address the system services call it at
MB_GUEST_ROUTINE(0x7E180030, interval_timer_start, mb::guest::Watcom);

}  // namespace loop
