/*
 * Passes skip presses from the button side to the speech side through one atomic word, without a
 * lock. Line starts and ends replace the word with a new generation, a press adds its request by a
 * single compare-and-exchange, and the speech side takes the request out again. Separate functions
 * choose what a press aims at, time the synthetic Escape for movies and work out where a skip
 * lands within a line.
 */
#include "assists/hooks/dialogue_skip.h"

#include <time.h>

#include <algorithm>

#include "audio/speech_sync.h"

SkipMailbox g_skip_mailbox;

namespace {
constexpr u64 kLineTailNs = 250000000;  // a press this soon after a line still aims at it
constexpr u64 kEscapeHoldNs = 150000000;
u64 (*g_clock)() = nullptr;

// Gives the mailbox a new generation with the low four bits set to `low`.
void next_generation(u32 low) {
    u32 w = g_skip_mailbox.word.load();
    // A failed exchange reloads w, so the sum is redone from the current word. From 0x37, a line
    // end gives 0x40: the generation advances and a skip still posted is dropped.
    while (!g_skip_mailbox.word.compare_exchange_weak(w, ((w + 0x10) & ~0xFu) | low)) {
    }
}
}  // namespace

void mb_skip_set_clock(u64 (*clock)()) {
    g_clock = clock;
}

u64 mb_skip_now_ns() {
    if (g_clock) return g_clock();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

const char* mb_skip_source_name(u32 source) {
    return source == 1 ? "keyboard" : source == 2 ? "controller" : "none";
}

int mb_skip_target(int enabled, int blocked, int movie, int eligible) {
    if (blocked || !enabled) return MB_SKIP_TARGET_NONE;
    if (movie) return MB_SKIP_TARGET_MOVIE;
    return eligible ? MB_SKIP_TARGET_DIALOGUE : MB_SKIP_TARGET_NONE;
}

bool mb_skip_dialogue_eligible() {
    if (g_skip_mailbox.word.load() & 1) return true;
    const u64 ended = g_skip_mailbox.ended_ns.load();
    return ended != 0 && mb_skip_now_ns() - ended < kLineTailNs;
}

int mb_skip_press(mb_skip_button_t* button, int pressed, int target, u32 source) {
    if (!pressed) {
        // The release gets the same answer as its press, even if the target has changed since.
        const int r = static_cast<int>(button->consumed);
        button->down = 0;
        button->consumed = 0;
        return r;
    }
    if (button->down) return static_cast<int>(button->consumed);
    button->down = 1;
    // A press shortly after a line's end is consumed as well, although nothing is posted for it
    // below.
    button->consumed = target != MB_SKIP_TARGET_NONE;
    if (target == MB_SKIP_TARGET_DIALOGUE) {
        u32 w = g_skip_mailbox.word.load();
        // Posts only while a line plays and no skip is waiting.
        if ((w & 3) == 1) {
            // The time goes in before the posted bit, so whoever sees the bit finds the time
            // already written.
            g_skip_mailbox.posted_ns.exchange(mb_skip_now_ns());
            // One attempt only: a line that started or ended meanwhile is not skipped.
            g_skip_mailbox.word.compare_exchange_strong(w, w | (source & 3) << 2 | 2);
        }
    }
    return static_cast<int>(button->consumed);
}

int mb_skip_movie_step(mb_skip_movie_t* state, int requested, int movie_mode, u64 now_ns) {
    if (state->armed) {
        // Escape is held for 150 ms, or released at once when movie mode ends.
        if (movie_mode && now_ns - state->since < kEscapeHoldNs) return 0;
        state->armed = 0;
        return 2;
    }
    if (!requested || !movie_mode) return 0;
    state->armed = 1;
    state->since = now_ns;
    return 1;
}

void mb_skip_dialogue_begin() {
    next_generation(1);
}

void mb_skip_dialogue_end() {
    // Stored before the playing bit is cleared, so eligibility has no gap between the two.
    g_skip_mailbox.ended_ns.store(mb_skip_now_ns());
    next_generation(0);
}

u32 mb_skip_take(u64* posted_ns) {
    u32 w = g_skip_mailbox.word.load();
    // Clears the request and its source but keeps the playing bit and the generation: 0x37 becomes
    // 0x31, and the source returned is 1.
    while (!g_skip_mailbox.word.compare_exchange_weak(w, w & ~0xEu)) {
    }
    if (!(w & 2)) return 0;
    if (posted_ns) *posted_ns = g_skip_mailbox.posted_ns.load();
    return (w >> 2) & 3;
}

u32 mb_skip_plan(const SkipPlanInput* in, u32* target) {
    const u64 next = static_cast<u64>(in->page_index) + 1;
    if (in->paused) return next < in->page_count ? 1 : 2;
    if (next >= in->page_count || in->host_playing == 0) return 2;
    // Signed 64-bit arithmetic lets the result go below zero; the target is then rounded down to
    // an even byte and never lies before the current position.
    const i64 bytes = (static_cast<i64>(in->page_start) + in->page_length) * 3675 -
                      static_cast<i32>(in->latency_bytes) + 5512;
    if (bytes >= static_cast<i64>(in->line_bytes)) return 2;
    *target = static_cast<u32>(std::max<i64>(in->position, bytes & ~static_cast<i64>(1)));
    return 0;
}
