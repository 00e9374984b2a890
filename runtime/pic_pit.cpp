#include "runtime/pic_pit.h"

#include <cstdio>

#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"

u8 pic_read_isr[2];
u32 pit2_div = 65536;
u32 pit_lohi, pit_latch, pit2_latch, pit_mode_byte;

namespace {
// The count a counter read returns: taken at the latch command or at the low-byte read and
// held for the high byte, so the two bytes always belong to one moment.
u32 pit_held, pit2_held;
// The read toggles: 0 the next read takes a fresh count, 1 the high byte is next, 2 a latched
// count's low byte is next.
enum : u32 { kReadFresh = 0, kReadHigh = 1, kReadLatched = 2 };

const dos32::SnapshotBlock pit_blocks[] = {
    {"timer.pit2_div", &pit2_div, sizeof pit2_div},
    {"timer.pit_latch", &pit_latch, sizeof pit_latch},
    {"timer.pit2_latch", &pit2_latch, sizeof pit2_latch},
    {"timer.pit_lohi", &pit_lohi, sizeof pit_lohi},
    {"timer.pit_mode_byte", &pit_mode_byte, sizeof pit_mode_byte},
    {"timer.pit_held", &pit_held, sizeof pit_held},
    {"timer.pit2_held", &pit2_held, sizeof pit2_held},
};
const dos32::SnapshotRegistration pit_reg{pit_blocks};

// A divisor of 0 stands for 65,536 wherever it is used, so that a half-written divisor (a low
// byte of 0 over a divisor of 65,536) never divides by zero.
u32 effective(u32 divisor) {
    divisor &= 0x1FFFF;
    return divisor == 0 || divisor > 65536 ? 65536 : divisor;
}

u32& divisor_of(u32 port) {
    return port == 0x40 ? pit_div : pit2_div;
}

u32 count_now(u32 port) {
    dos32_clock_read();
    const u32 ticks = static_cast<u32>(static_cast<u64>(guest_time * kPitClock));
    const u32 divisor = effective(divisor_of(port));
    return divisor - ticks % divisor;
}
}  // namespace

u8 pic_port_read(u32 port) {
    const int c = port >= 0xA0;
    if (port == 0x21 || port == 0xA1) return pic_mask[c];
    return pic_read_isr[c] ? pic_isr[c] : 0;
}

void pic_port_write(u32 port, u8 value) {
    const int c = port >= 0xA0;
    if (port == 0x21 || port == 0xA1) {
        pic_mask[c] = value;
        return;
    }
    // Operation command word 3 selecting a register to read; everything else, end-of-interrupt
    // commands included, has no effect: the poll step restores the in-service bits itself.
    if ((value & 0x1A) == 0x0A) pic_read_isr[c] = value & 1;
}

u8 pit_counter_read(u32 port) {
    u32& toggle = port == 0x40 ? pit_latch : pit2_latch;
    u32& held = port == 0x40 ? pit_held : pit2_held;
    if (toggle == kReadHigh) {
        toggle = kReadFresh;
        return static_cast<u8>(held >> 8);
    }
    if (toggle != kReadLatched) held = count_now(port);
    toggle = kReadHigh;
    return static_cast<u8>(held);
}

void pit_port_write(u32 port, u8 value) {
    if (port == 0x43) {
        pit_mode_byte = value;
        pit_lohi = 0;
        // a latch command (access bits 00) holds the counter's count for the next two reads;
        // any other command restarts the read toggle
        if (value >= 0x80 && value <= 0xBF) {
            pit2_latch = kReadFresh;
            if (!(value & 0x30)) {
                pit2_held = count_now(0x42);
                pit2_latch = kReadLatched;
            }
        } else if (value < 0x40) {
            pit_latch = kReadFresh;
            if (!(value & 0x30)) {
                pit_held = count_now(0x40);
                pit_latch = kReadLatched;
            }
        }
        return;
    }
    u32& divisor = divisor_of(port);
    if (!pit_lohi) {
        divisor = effective((divisor & 0xFF00) | value);
        pit_lohi = 1;
        return;
    }
    divisor = effective(value * 256u + (divisor & 0xFF));
    pit_lohi = 0;
    if (port != 0x40) return;  // counter 2 drives no speaker here
    dos32_clock_read();
    pit_next = guest_time + divisor / kPitClock;
    if (dos32_tracing()) std::fprintf(stderr, "dos32: PIT %.1f Hz\n", kPitClock / divisor);
}
