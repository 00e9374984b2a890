/*
 * Advances one guest clock in seconds and, at each poll, runs what has come due: retrace callback,
 * BIOS tick, timer interrupt, then host input. The clock follows host monotonic time scaled by
 * dos32_speed, or moves by a fixed step per read in virtual mode. dos32_clock_start sets the due
 * times and so belongs before the first poll. A quit request leaves the guest as an exception
 * thrown from dos32_poll.
 */
#include "runtime/guest_time.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/input.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"

double guest_time = 0;
double last_real = 0;
double dos32_speed = 1.0;
int dos32_virtual_clock = 0;
i64 last_frame = 0;
double bios_next = 0;
double pit_next = 0;
u32 pit_div = 65536;
void (*dos32_on_retrace)() = nullptr;
void (*dos32_on_poll)() = nullptr;
std::atomic<int> dos32_quit{0};

namespace {
i64 start_time = 0;
bool start_time_chosen = false;
const dos32::SnapshotBlock time_blocks[] = {
    {"timer.pit_div", &pit_div, sizeof pit_div},
};
const dos32::SnapshotRegistration time_reg{time_blocks};
}  // namespace

double dos32_monotonic_default() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double (*dos32_monotonic)() = dos32_monotonic_default;

double dos32_clock_read() {
    if (dos32_virtual_clock) {
        guest_time += 0.000001;
    } else {
        const double now = dos32_monotonic();
        // Only the time since the last read is scaled, so 0.5 s at speed 2 adds 1 s and a speed
        // change leaves earlier time alone.
        guest_time += (now - last_real) * dos32_speed;
        last_real = now;
    }
    return guest_time;
}

void dos32_clock_start(bool first_run) {
    if (first_run) last_real = dos32_monotonic();
    dos32_clock_read();
    bios_next = guest_time + kBiosTick;
    pit_next = guest_time + kBiosTick;
}

namespace {
void bios_tick_step() {
    if (guest_time < bios_next) return;
    u32 k = 0;
    // At most eight ticks are caught up per poll. Ten periods behind, the counter gains 8 and the
    // rest is dropped by moving bios_next to now.
    while (k < 8 && bios_next <= guest_time) {
        ++k;
        bios_next += kBiosTick;
    }
    wr32(kBiosTickAddress, rd32(kBiosTickAddress) + k);
    if (guest_time >= bios_next) bios_next = guest_time;
}

void timer_step() {
    if (guest_time < pit_next) return;
    const double period = static_cast<double>(pit_div) / kPitClock;
    for (int pass = 0; pass < 4; ++pass) {
        // The due time moves on even when the interrupt is masked or disabled, so blocked ticks
        // are lost, not queued. After four passes the schedule restarts one period from now.
        pit_next += period;
        if (g_if && !(pic_mask[0] & 1)) {
            // A guest handler on vector 8 takes precedence; vector 1Ch is called directly only
            // while 8 is still the default.
            if (!dos32_vector_is_default(8))
                dos32_deliver_interrupt(pmvec[8].off, 0);
            else if (!dos32_vector_is_default(0x1C))
                dos32_deliver_interrupt(pmvec[0x1C].off, -1);
        }
        if (guest_time < pit_next) return;
    }
    pit_next = guest_time + period;
}
}  // namespace

void dos32_poll() {
    // Tested before in_irq, so a quit also works while a handler runs.
    if (dos32_quit.load(std::memory_order_relaxed)) throw dos32::GuestExit{0};
    if (in_irq) return;
    dos32_clock_read();
    const i64 frame = static_cast<i64>(guest_time * kRetraceRate);
    // Several elapsed frames give one callback: a 0.1 s stall spans 7 retraces but calls once.
    if (frame != last_frame) {
        last_frame = frame;
        if (dos32_on_retrace) dos32_on_retrace();
    }
    bios_tick_step();
    timer_step();
    dos32_input_step();
    if (dos32_on_poll && g_if) dos32_on_poll();
}

void dos32_advance(double seconds) {
    guest_time += seconds;
    dos32_poll();
}

void dos32_idle(double seconds) {
    if (dos32_virtual_clock) {
        guest_time += seconds;
        dos32_poll();
        return;
    }
    const double deadline = dos32_monotonic() + seconds;
    for (;;) {
        dos32_poll();
        const double remaining = deadline - dos32_monotonic();
        if (remaining <= 0) return;
        // Sleeps in 1 ms steps while more than 2 ms remain, then only yields, to avoid
        // overshooting the deadline.
        if (remaining > 0.002)
            usleep(1000);
        else
            sched_yield();
    }
}

void yield_hook() { dos32_poll(); }

int guest_clock(std::tm* out) {
    if (!start_time_chosen) {
        start_time_chosen = true;
        const char* epoch = std::getenv("DOS32_EPOCH");
        if (epoch && *epoch) {
            start_time = std::strtoll(epoch, nullptr, 10);
        } else {
            start_time = static_cast<i64>(std::time(nullptr));
        }
    }
    dos32_clock_read();
    // Time is cut to whole BIOS ticks. At guest time 1.00 s, 18 ticks give 0.988 s, so the second
    // is 0 and the result 98 hundredths.
    const double q = std::floor(guest_time / kBiosTick) * kBiosTick;
    const double s = std::floor(q);
    const std::time_t t = static_cast<std::time_t>(start_time + static_cast<i64>(s));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    if (out) *out = tm;
    return static_cast<int>((q - s) * 100.0);
}

void recomp_cli() { g_if = 0; }
void recomp_sti() {
    // Set before the poll so that interrupts already due are delivered at once.
    g_if = 1;
    dos32_poll();
}
int recomp_get_if() { return g_if ? 0x200 : 0; }
void recomp_set_if(int on) {
    if (on) {
        g_if = 1;
        dos32_poll();
    } else {
        g_if = 0;
    }
}
void recomp_hlt() {
    usleep(1000);
    dos32_poll();
}
