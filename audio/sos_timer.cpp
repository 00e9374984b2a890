/*
 * Shares one hardware timer among up to 16 periodic guest callbacks. Init takes over vector 8,
 * register and remove edit the event table with interrupts off and reprogram the timer for the
 * fastest event, and each interrupt then works out which callbacks are due. Register needs a
 * completed init, and uninit gives back both the DOS rate and the old vector. The error-text entry
 * copies its strings into guest memory, where the caller can read them.
 */
#include "audio/sos_timer.h"

#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/guest/dos_vector.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

namespace {

// The library's timer state lives in guest memory, so a run's power-on snapshot resets it.
constexpr u32 kData = 0x00EC0000;
constexpr Global<u32> g_installed{kData + 0x00};
constexpr Global<u32> g_old_vector{kData + 0x04};
constexpr Global<u32> g_old_selector{kData + 0x08};
constexpr Global<u32> g_divisor{kData + 0x0C};  // PIT channel-0 reload in use, 65,536 = DOS
constexpr Global<u32> g_dos_ticks{kData + 0x10};
constexpr Global<u32> g_digi_system{kData + 0x14};
constexpr u32 kEvents = kData + 0x40;  // 16 x {rate, callback, selector, accumulated}
constexpr u32 kEventSize = 16;
constexpr u32 kTexts = kData + 0x200;  // the error texts handed to callers, 64 bytes each
constexpr u32 kTextSize = 64;

constexpr u32 kDosDivisor = 65536;

u32 event_at(u32 handle) {
    return kEvents + kEventSize * handle;
}

// Channel 0 at the fastest event's rate, never slower than the DOS rate.
void timer_program() {
    u32 fastest = 0;
    for (u32 h = 0; h < kSosTimerEvents; ++h) {
        const u32 rate = rd32(event_at(h));
        if (rate > fastest) fastest = rate;
    }
    u32 divisor = kDosDivisor;
    // A fastest rate of 120 gives 1,193,180 / 120 = 9,943. A rate of 18 would give 66,287, more
    // than the 16-bit reload can express, so the DOS divisor stays.
    if (fastest > 0 && kPitInputHz / fastest < divisor) divisor = kPitInputHz / fastest;
    if (divisor == 0) divisor = 1;
    g_divisor = divisor;
    // The reload goes out as two bytes, low first, and an interrupt must not split them: 9,943 is
    // 0xD7, then 0x26. For 65,536 both bytes are 0, which the PIT takes as 65,536.
    recomp_cli();
    recomp_out8(0x43, 0x36);
    recomp_out8(0x40, static_cast<u8>(divisor & 0xFF));
    recomp_out8(0x40, static_cast<u8>((divisor >> 8) & 0xFF));
    recomp_sti();
}

}  // namespace

u32 sos_timer_init_system_entry(u32 /*rate*/, u32 /*flags*/) {
    FuncScope f(kSosTimerInitSystem);
    // A repeated init must not save the vector again: it would store this service as the old
    // handler, and the service would chain to itself.
    if (g_installed) return kSosNoError;
    const mb::guest::FarVector old = mb::guest::dos_vector_get(8);
    g_old_vector = old.offset;
    g_old_selector = old.selector;
    for (u32 h = 0; h < kSosTimerEvents; ++h) std::memset(dos32_mem(event_at(h)), 0, kEventSize);
    g_dos_ticks = 0;
    mb::guest::dos_vector_set(8, kSosTimerService, kFlatCodeSelector);
    g_installed = 1;
    timer_program();
    return kSosNoError;
}

u32 sos_timer_uninit_system_entry(u32 /*flags*/) {
    FuncScope f(kSosTimerUninitSystem);
    if (!g_installed) return kSosTimerNotInstalled;
    // With no events left, timer_program falls back to the DOS divisor, so the old handler has its
    // usual rate when it is restored.
    for (u32 h = 0; h < kSosTimerEvents; ++h) std::memset(dos32_mem(event_at(h)), 0, kEventSize);
    timer_program();
    mb::guest::dos_vector_set(8, g_old_vector, static_cast<u16>(g_old_selector.get()));
    g_installed = 0;
    return kSosNoError;
}

u32 sos_timer_register_event_entry(u32 rate, u32 handle_at, u32 callback, u32 selector) {
    FuncScope f(kSosTimerRegisterEvent);
    if (!g_installed) return kSosTimerNotInstalled;
    if (rate == 0 || rate > kPitInputHz) return kSosInvalidRate;
    for (u32 h = 0; h < kSosTimerEvents; ++h) {
        const u32 e = event_at(h);
        if (rd32(e) != 0) continue;
        recomp_cli();
        wr32(e + 4, callback);
        wr32(e + 8, selector);
        wr32(e + 12, 0);
        // The rate goes in last, since a nonzero rate is what marks the slot as taken.
        wr32(e, rate);
        recomp_sti();
        if (handle_at) wr32(handle_at, h);
        timer_program();
        return kSosNoError;
    }
    return kSosNoFreeSlot;
}

u32 sos_timer_remove_event_entry(u32 handle) {
    FuncScope f(kSosTimerRemoveEvent);
    if (handle >= kSosTimerEvents || rd32(event_at(handle)) == 0) return kSosInvalidHandle;
    recomp_cli();
    std::memset(dos32_mem(event_at(handle)), 0, kEventSize);
    recomp_sti();
    timer_program();
    return kSosNoError;
}

// Each interrupt stands for `divisor` PIT input ticks: every event adds rate x divisor to its
// account and is called once for every 1,193,180 in it, so each runs at its own rate whatever
// the fastest one is. The previous handler is chained at the DOS rate.
void sos_timer_service() {
    FuncScope f(kSosTimerService);
    const u32 divisor = g_divisor ? g_divisor.get() : kDosDivisor;
    for (u32 h = 0; h < kSosTimerEvents; ++h) {
        const u32 e = event_at(h);
        const u32 rate = rd32(e);
        if (rate == 0) continue;
        // 64 bits, because 1,193,180 x 65,536 is about 78 billion. At 100 Hz with divisor 9,943
        // each interrupt adds 994,300: the first gives no call, the second reaches 1,988,600,
        // gives one and leaves 795,420.
        u64 account = rd32(e + 12) + static_cast<u64>(rate) * divisor;
        u32 calls = 0;
        // Once the timer is programmed for the table, at most one call is due per interrupt; more
        // can be due when a new, faster rate is seen before timer_program has run.
        while (account >= kPitInputHz && calls < 4) {
            account -= kPitInputHz;
            ++calls;
        }
        if (account >= kPitInputHz) account %= kPitInputHz;  // never an endless catch-up
        // Stored before the calls, because a callback may remove or replace its own event and a
        // later write would land in the changed slot.
        wr32(e + 12, static_cast<u32>(account));
        const u32 callback = rd32(e + 4);
        for (u32 k = 0; k < calls && callback; ++k) {
            const u32 args[1] = {kFlatCodeSelector};
            dos32_call(callback, 1, args);
            if (rd32(e) != rate || rd32(e + 4) != callback) break;  // removed by its own call
        }
    }
    g_dos_ticks = g_dos_ticks + divisor;
    // At divisor 9,943 the seventh interrupt reaches 69,601, chains and leaves 4,065.
    // Acknowledging the interrupt is then left to the chained handler, hence the return before the
    // write to port 0x20.
    if (g_dos_ticks >= kDosDivisor) {
        g_dos_ticks = g_dos_ticks - kDosDivisor;
        if (!dos32_is_default_handler(g_old_vector)) {
            recomp_icall(g_old_vector);
            return;
        }
    }
    recomp_out8(0x20, 0x20);
}

u32 sos_digi_init_system_entry(u32 /*path*/, u32 /*selector*/, u32 /*flags*/) {
    FuncScope f(kSosDigiInitSystem);
    g_digi_system = 1;
    return kSosNoError;
}

u32 sos_digi_uninit_system_entry() {
    FuncScope f(kSosDigiUninitSystem);
    g_digi_system = 0;
    return kSosNoError;
}

u32 sos_error_string_entry(u32 code) {
    FuncScope f(kSosErrorString);
    const char* text = "Unknown error";
    switch (code) {
        case kSosNoError: text = "No error"; break;
        case kSosInvalidHandle: text = "Invalid handle"; break;
        case kSosNoFreeSlot: text = "No free slot"; break;
        case kSosTimerNotInstalled: text = "Timer system not initialized"; break;
        case kSosInvalidRate: text = "Invalid rate"; break;
        default: break;
    }
    // Codes 0 to 15 have a buffer each and larger ones share the seventeenth, so one code's text
    // does not overwrite another's. Code 12 lies at kTexts + 768. Clearing the buffer first
    // supplies the terminating zero.
    const u32 index = code < 16 ? code : 16;
    const u32 at = kTexts + kTextSize * index;
    std::memset(dos32_mem(at), 0, kTextSize);
    std::memcpy(dos32_mem(at), text, std::strlen(text));
    return at;
}

bool sos_timer_installed() {
    return g_installed != 0;
}
u32 sos_timer_event_rate(u32 handle) {
    return handle < kSosTimerEvents ? rd32(event_at(handle)) : 0;
}
u32 sos_timer_service_rate() {
    const u32 divisor = g_divisor ? g_divisor.get() : kDosDivisor;
    return kPitInputHz / divisor;
}

MB_GUEST_ROUTINE(kSosTimerInitSystem, sos_timer_init_system_entry, Watcom);
MB_GUEST_ROUTINE(kSosTimerUninitSystem, sos_timer_uninit_system_entry, Watcom);
MB_GUEST_ROUTINE(kSosTimerRegisterEvent, sos_timer_register_event_entry, Watcom);
MB_GUEST_ROUTINE(kSosTimerRemoveEvent, sos_timer_remove_event_entry, Watcom);
MB_GUEST_ROUTINE(kSosDigiInitSystem, sos_digi_init_system_entry, Watcom);
MB_GUEST_ROUTINE(kSosDigiUninitSystem, sos_digi_uninit_system_entry, Watcom);
MB_GUEST_ROUTINE(kSosErrorString, sos_error_string_entry, Watcom);
MB_GUEST_RAW(kSosTimerService, sos_timer_service);
