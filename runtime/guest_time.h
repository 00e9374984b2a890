// Guest time and the poll step: one guest clock from which the retrace, the BIOS tick, the
// interval timer and the guest's wall clock derive, and the step that turns elapsed guest time
// and queued host input into guest interrupts.
#pragma once
#include <atomic>
#include <ctime>

#include "runtime/types.h"

extern double guest_time;
extern double last_real;
extern double dos32_speed;
extern int dos32_virtual_clock;
extern i64 last_frame;
extern double bios_next;
extern double pit_next;
extern u32 pit_div;
extern void (*dos32_on_retrace)();
extern void (*dos32_on_poll)();
extern std::atomic<int> dos32_quit;

constexpr double kPitClock = 1193182.0;
constexpr double kBiosTick = 65536.0 / kPitClock;
constexpr double kRetraceRate = 70.0;
constexpr u32 kBiosTickAddress = 0x46C;

// Source of the host's monotonic time in seconds; replaceable for tests.
extern double (*dos32_monotonic)();
double dos32_monotonic_default();

// Adds the time elapsed since the last read to guest time and returns it.
double dos32_clock_read();

void dos32_poll();
void dos32_advance(double seconds);
void dos32_idle(double seconds);
void yield_hook();
int guest_clock(std::tm* out);

void recomp_cli();
void recomp_sti();
int recomp_get_if();
void recomp_set_if(int on);
void recomp_hlt();

// Sets the clock state a run starts with: first run takes the host time as the last real time.
void dos32_clock_start(bool first_run);
