// The game's main loop and the resets of its timers, events and interaction zone. Until the main
// loop module lands these hold only what the start-up relies on.
#pragma once
#include "runtime/guest/memory_view.h"

namespace loop {

constexpr mb::guest::Global<i16> screen_mode{0x69C478};
constexpr mb::guest::Global<i16> command_arg{0x623F26};
constexpr mb::guest::Global<u8> game_won{0x69CAF7};

// The main loop: entered once the start-up has finished; never returns.
[[noreturn]] void main_loop();
// The main loop's exit path: ends the program through game_exit with code 0.
[[noreturn]] void main_exit_path();
void npc_zone_clear();
// Hot zone 1 to its save area and back.
void npc_zone_save();
void npc_zone_restore();
void timers_stop_all();

// The game timers: ten 13-byte slots. timer_start(period in frames, callback index, flag) starts
// a one-shot timer in the first free slot and returns the slot (10 when none is free).
constexpr u32 kGameTimers = 0x69C2EA;
constexpr i16 kGameTimerCount = 10;
constexpr u32 kGameTimerSize = 13;
constexpr u32 kTimerStartVa = 0x429731;
i16 timer_start(i32 period, i8 callback, i16 keep_running);
void event_queue_reset();
void pending_actions_reset();
// Starts interval timer slot n with a period in microseconds (mode 0: one period).

}  // namespace loop
