/*
 * Carries scancodes from the host's main thread to the guest through a ring. The poll step takes a
 * batch of codes and the pointer data under the input lock, releases it, then hands each code to
 * the guest's vector 9 handler or the BIOS keyboard, and the pointer to the mouse driver last.
 * Guest handlers therefore run without this step holding the lock.
 */
#include "runtime/input.h"

#include <atomic>

#include "runtime/bios_keyboard.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/mouse.h"

namespace {
constexpr u32 kRingSize = 256;
constexpr u32 kCodesPerStep = 64;
u16 scq[kRingSize];
// Free-running counts; the ring holds scq_w - scq_r codes.
std::atomic<u32> scq_w{0}, scq_r{0};
u8 port60;

// Called under the input lock. A ring left undrained for 256 codes drops its oldest code, so
// the guest never sees a code twice or out of order.
void ring_put(u16 code) {
    const u32 w = scq_w.load(std::memory_order_relaxed);
    const u32 r = scq_r.load(std::memory_order_relaxed);
    // The unsigned difference stays right when the counts wrap, and 256 divides 2^32, so the ring
    // index stays continuous too.
    if (w - r >= kRingSize) scq_r.store(r + 1, std::memory_order_relaxed);
    scq[w % kRingSize] = code;
    scq_w.store(w + 1, std::memory_order_release);
}
}  // namespace

std::recursive_mutex& input_lock() {
    static std::recursive_mutex m;
    return m;
}

std::recursive_mutex& video_lock() {
    static std::recursive_mutex m;
    return m;
}

void dos32_key(unsigned key, int pressed) {
    std::lock_guard<std::recursive_mutex> lock(input_lock());
    // An extended key sends a prefix first: releasing 0xE048 queues E0h, then C8h.
    if (key & 0xE000) ring_put(0xE0);
    ring_put(static_cast<u16>((key & 0x7F) | (pressed ? 0 : 0x80)));
}

u8 dos32_port60_last() {
    return port60;
}
void dos32_set_port60(u8 value) {
    port60 = value;
}

bool dos32_scancodes_waiting() {
    return scq_w.load(std::memory_order_relaxed) != scq_r.load(std::memory_order_relaxed);
}

void dos32_input_step() {
    u16 codes[kCodesPerStep];
    u32 n = 0;
    MouseHostData pointer;
    {
        std::lock_guard<std::recursive_mutex> lock(input_lock());
        u32 r = scq_r.load(std::memory_order_relaxed);
        const u32 w = scq_w.load(std::memory_order_acquire);
        while (n < kCodesPerStep && r != w) codes[n++] = scq[r++ % kRingSize];
        scq_r.store(r, std::memory_order_relaxed);
        mouse_take_host_data(pointer);
    }
    for (u32 i = 0; i < n; ++i) {
        // Stored before delivery so that a handler reading the port finds this code.
        port60 = static_cast<u8>(codes[i]);
        if (!dos32_vector_is_default(9) && g_if)
            dos32_deliver_interrupt(pmvec[9].off, 1);
        else
            bios_key(port60);
    }
    mouse_step(pointer);
}

void dos32_input_clear() {
    std::lock_guard<std::recursive_mutex> lock(input_lock());
    scq_r.store(0);
    scq_w.store(0);
    bios_kb_reset();
    mouse_reset_pending();
}

void dos32_input_reset() {
    dos32_input_clear();
    port60 = 0;
}
