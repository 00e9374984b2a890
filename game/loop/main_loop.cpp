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

void npc_zone_clear() {}
void timers_stop_all() {}
void pending_actions_reset() {}
void event_queue_reset() {
    pending_actions_reset();
}

MB_GUEST_ROUTINE(0x4215DA, main_loop, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x42B819, npc_zone_clear, mb::guest::Watcom);

}  // namespace loop
