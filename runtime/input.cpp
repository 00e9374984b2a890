#include "runtime/input.h"

#include "runtime/bios_keyboard.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"

namespace {
constexpr unsigned kRingSize = 256;
u8 scq[kRingSize];
unsigned scq_r, scq_w;
u8 port60;
}  // namespace

std::recursive_mutex& input_lock() {
    static std::recursive_mutex m;
    return m;
}

std::recursive_mutex& video_lock() {
    static std::recursive_mutex m;
    return m;
}

namespace {
void ring_put(u8 code) {
    const unsigned next = (scq_w + 1) % kRingSize;
    if (next == scq_r) return;  // full: the oldest keys win, the newest is dropped
    scq[scq_w] = code;
    scq_w = next;
}
}  // namespace

void dos32_key(unsigned key, int pressed) {
    std::lock_guard<std::recursive_mutex> lock(input_lock());
    if (key & 0xE000) ring_put(0xE0);
    ring_put(static_cast<u8>((key & 0x7F) | (pressed ? 0 : 0x80)));
}

u8 dos32_port60_last() { return port60; }
void dos32_set_port60(u8 value) { port60 = value; }

void dos32_input_step() {
    u8 codes[64];
    unsigned n = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(input_lock());
        while (n < 64 && scq_r != scq_w) {
            codes[n++] = scq[scq_r];
            scq_r = (scq_r + 1) % kRingSize;
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        port60 = codes[i];
        if (!dos32_vector_is_default(9) && g_if)
            dos32_deliver_interrupt(pmvec[9].off, 1);
        else
            bios_key(codes[i]);
    }
}

void dos32_input_clear() {
    std::lock_guard<std::recursive_mutex> lock(input_lock());
    scq_r = scq_w = 0;
    bios_kb_reset();
}

void dos32_input_reset() {
    dos32_input_clear();
    port60 = 0;
}
