/*
 * Answers guest port accesses one byte at a time: wider and repeated accesses are split into calls
 * of in8 and out8, which route each byte by port number to the interrupt controller, timer,
 * keyboard, VGA or retrace code. Ports with no case go to the optional host handler; if it
 * declines, a read gives FFh and a write is dropped. Reads can have side effects, since the
 * timer's byte toggles and the retrace spin count advance with them, so the order and number of
 * byte accesses matter.
 */
#include "runtime/ports.h"

#include <sched.h>

#include <cstdio>
#include <cstring>

#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/pic_pit.h"
#include "runtime/vga.h"

int (*dos32_port_in)(u32, u8*) = nullptr;
int (*dos32_port_out)(u32, u8) = nullptr;
u32 spin;

namespace {
u32 port_reads[1024];

// Sound-card ports: answered as absent hardware without a report.
bool sound_port(u32 port) {
    return (port >= 0x220 && port <= 0x22F) || port == 0x330 || port == 0x331 ||
           (port >= 0x388 && port <= 0x38B);
}

// The VGA status port: vertical retrace during the first 5 % of each 1/70 s period. A guest
// waiting for retrace spins here, so one read in 201 gives the runtime a poll step and the host
// processor a yield.
u8 retrace_status() {
    dos32_clock_read();
    // The whole part of f numbers the retrace period and its fraction is the position inside it: f
    // = 12.03 reads 09h, f = 12.5 reads 00h.
    const double f = guest_time * kRetraceRate;
    const i64 n = static_cast<i64>(f);
    // The hook runs once when a read finds a new period number; periods that pass between two
    // reads get no call of their own here.
    if (n != last_frame) {
        last_frame = n;
        if (dos32_on_retrace) dos32_on_retrace();
    }
    if (spin >= 200) {
        spin = 0;
        dos32_poll();
        sched_yield();
    } else {
        ++spin;
    }
    return f - static_cast<double>(n) < 0.05 ? 0x09 : 0x00;
}

u8 in8(u32 port) {
    // Ports whose low ten bits agree share a counter: a read of 43DAh counts as one of 3DAh.
    ++port_reads[port & 0x3FF];
    switch (port) {
        case 0x20:
        case 0x21:
        case 0xA0:
        case 0xA1:
            return pic_port_read(port);
        case 0x40:
        case 0x42:
            return pit_counter_read(port);
        case 0x60:
            return dos32_port60_last();
        case 0x61:
            return 0x20;
        case 0x64:
            return dos32_scancodes_waiting() ? 0x1D : 0x1C;
        case 0x201:
            return 0xF0;
        case 0x3BA:
        case 0x3DA:
            return retrace_status();
        case 0x3C5:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3CF:
        case 0x3D5:
            return vga_port_read(port);
        default:
            break;
    }
    // v reaches the guest only when the handler returns non-zero; a declined read gives FFh
    // whatever the handler stored.
    u8 v = 0xFF;
    if (dos32_port_in && dos32_port_in(port, &v)) return v;
    if (!sound_port(port)) once("in", port, 0);
    return 0xFF;
}

void out8(u32 port, u8 value) {
    switch (port) {
        case 0x20:
        case 0x21:
        case 0xA0:
        case 0xA1:
            pic_port_write(port, value);
            return;
        case 0x40:
        case 0x42:
        case 0x43:
            pit_port_write(port, value);
            return;
        case 0x61:
        case 0x64:
        case 0x80:
            return;
        case 0x3B4:
        case 0x3B5:
        case 0x3C0:
        case 0x3C2:
        case 0x3C6:
            return;
        case 0x3C4:
        case 0x3C5:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3CE:
        case 0x3CF:
        case 0x3D4:
        case 0x3D5:
            vga_port_write(port, value);
            return;
        default:
            break;
    }
    const bool taken = dos32_port_out && dos32_port_out(port, value);
    if (taken || sound_port(port)) return;
    once("out", port, value);
}
}  // namespace

u8 recomp_in8(u32 port) {
    return in8(port & 0xFFFF);
}

u16 recomp_in16(u32 port) {
    port &= 0xFFFF;
    // Two statements fix the order, low byte first, because a read may change device state. At
    // port FFFFh the high byte comes from port 0.
    const u8 lo = in8(port);
    const u8 hi = in8((port + 1) & 0xFFFF);
    return static_cast<u16>(lo | hi << 8);
}

u32 recomp_in32(u32 port) {
    port &= 0xFFFF;
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= static_cast<u32>(in8((port + i) & 0xFFFF)) << (8 * i);
    return v;
}

void recomp_out8(u32 port, u32 value) {
    out8(port & 0xFFFF, static_cast<u8>(value));
}

void recomp_out16(u32 port, u32 value) {
    port &= 0xFFFF;
    // The low byte must go first: a word write of 0F02h to 3C4h selects register 2 there and then
    // sends 0Fh to 3C5h.
    out8(port, static_cast<u8>(value));
    out8((port + 1) & 0xFFFF, static_cast<u8>(value >> 8));
}

void recomp_out32(u32 port, u32 value) {
    port &= 0xFFFF;
    for (u32 i = 0; i < 4; ++i) out8((port + i) & 0xFFFF, static_cast<u8>(value >> (8 * i)));
}

void recomp_ins(u32 port, u32 address, i32 size, u32 count, i32 step) {
    if (count == 0 || size <= 0) return;
    port &= 0xFFFF;
    for (u32 e = 0; e < count; ++e) {
        for (i32 i = 0; i < size; ++i) wr8(address + static_cast<u32>(i), in8(port));
        // The cast wraps modulo 2^32, so size 2 with step -1 moves address 1000h to 0FFEh.
        address += static_cast<u32>(size * step);
    }
}

void recomp_outs(u32 port, u32 address, i32 size, u32 count, i32 step) {
    if (count == 0 || size <= 0) return;
    port &= 0xFFFF;
    for (u32 e = 0; e < count; ++e) {
        // A word element is spread over port and port + 1 as in recomp_out16, so index and data
        // pairs reach both registers; other sizes send their bytes to the one port.
        if (size == 2) {
            out8(port, rd8(address));
            out8((port + 1) & 0xFFFF, rd8(address + 1));
        } else {
            for (i32 i = 0; i < size; ++i) out8(port, rd8(address + static_cast<u32>(i)));
        }
        address += static_cast<u32>(size * step);
    }
}

u32 dos32_port_reads(u32 port) {
    return port_reads[port & 0x3FF];
}

void dos32_ports_reset_counters() {
    std::memset(port_reads, 0, sizeof port_reads);
    spin = 0;
}

void dos32_ports_trace_counts() {
    for (u32 p = 0; p < 1024; ++p) {
        if (port_reads[p])
            std::fprintf(stderr, "dos32: port %03X read %u times%c", p, port_reads[p], '\n');
    }
}
