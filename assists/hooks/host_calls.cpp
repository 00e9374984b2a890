/*
 * Maps guest addresses to native functions in a small table, falling back to the sprite resolver,
 * and tracks menu runs and movie progress around the guest's own loops. The movie clock is packed
 * into one atomic word, so a reader on another thread gets its parts from the same moment.
 */
#include "assists/hooks/host_calls.h"

#include "runtime/cpu_state.h"

recomp_fn (*mb_sprite_resolver)(u32) = nullptr;
void (*mb_sprite_configurer)(u32, u32) = nullptr;

namespace {
struct HostCall {
    u32 address;
    recomp_fn function;
};
constexpr int kMaxCalls = 32;
HostCall g_calls[kMaxCalls];
int g_count = 0;

std::atomic<i32> g_menus_up{0};
// Bit 63 is set while a movie runs, bits 32 to 62 hold its serial and the low 32 bits its frame.
std::atomic<u64> g_state{0};
u32 g_serial = 0;

constexpr u32 kMovieFrameCounter = 0x69D848;
constexpr u64 kRunning = 1ull << 63;
}  // namespace

void mb_host_call_register(u32 guest_address, recomp_fn function) {
    for (int i = 0; i < g_count; ++i) {
        if (g_calls[i].address == guest_address) {
            g_calls[i].function = function;
            return;
        }
    }
    if (g_count < kMaxCalls) g_calls[g_count++] = {guest_address, function};
}

recomp_fn mb_host_call_resolve(u32 guest_address) {
    for (int i = 0; i < g_count; ++i)
        if (g_calls[i].address == guest_address) return g_calls[i].function;
    return mb_sprite_resolver ? mb_sprite_resolver(guest_address) : nullptr;
}

void mb_host_calls_install(u32 image_end, u32 guest_size) {
    if (mb_sprite_configurer) mb_sprite_configurer(image_end, guest_size);
    dos32_resolve_hook = mb_host_call_resolve;
}

void mb_host_calls_clear() { g_count = 0; }

void mb_menu_session(recomp_fn unhooked) {
    // A count, unlike a flag, stays above zero when an inner run of the menu loop returns to an
    // outer one.
    g_menus_up.fetch_add(1);
    unhooked();
    g_menus_up.fetch_sub(1);
}

int mb_game_menu_open() { return g_menus_up.load() > 0 ? 1 : 0; }

void mb_movie_run(recomp_fn unhooked) {
    ++g_serial;
    // Cut to 31 bits so that the serial can't spill into the running bit.
    const u64 serial = g_serial & 0x7FFFFFFF;
    g_state.exchange(kRunning | (serial << 32));
    unhooked();
    // Drops the running bit and the frame but keeps the serial, which still identifies the last
    // movie.
    g_state.exchange(serial << 32);
}

void mb_movie_frame() {
    if (g_eax != 0) return;  // the frame step reported the end or a failure
    const u64 serial = g_serial & 0x7FFFFFFF;
    g_state.exchange(kRunning | (serial << 32) | rd32(kMovieFrameCounter));
}

mb_movie_clock_t mb_movie_clock() {
    const u64 s = g_state.load();
    const u32 running = (s & kRunning) ? 1 : 0;
    return {running, static_cast<u32>((s >> 32) & 0x7FFFFFFF), running ? static_cast<u32>(s) : 0};
}
