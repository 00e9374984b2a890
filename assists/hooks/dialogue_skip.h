// Dialogue and movie skip: the mailbox through which the main thread's skip buttons reach the
// speech code, the decisions behind a skip press, the movie-skip Escape and the page planner.
#pragma once
#include <atomic>

#include "runtime/types.h"

struct SkipPlanInput;

// Bit 0: a spoken line is playing; bit 1: a skip is posted; bits 2-3: the source of the posted
// skip; bits 4 and up: a generation counter that every line start and end advances by 0x10.
struct SkipMailbox {
    std::atomic<u32> word{0};
    std::atomic<u64> posted_ns{0};  // monotonic time of the last post
    std::atomic<u64> ended_ns{0};   // monotonic time of the last line end, 0 before the first
};
extern SkipMailbox g_skip_mailbox;

// Who pressed a skip button.
enum mb_skip_source_t : u32 { MB_SKIP_NONE = 0, MB_SKIP_KEYBOARD = 1, MB_SKIP_CONTROLLER = 2 };

// What a skip press aims at (mb_skip_target's answer).
enum : int { MB_SKIP_TARGET_NONE = 0, MB_SKIP_TARGET_DIALOGUE = 1, MB_SKIP_TARGET_MOVIE = 2 };

// One physical skip button: held since a press that was seen, and whether that press was taken
// by the skip logic (then neither it nor its release reaches the game).
struct mb_skip_button_t {
    u32 down;
    u32 consumed;
};

// The synthetic Escape of a movie skip.
struct mb_skip_movie_t {
    i32 armed;
    u64 since;  // monotonic ns of the arming
};

// 0 when blocked or not enabled; else 2 for a movie, 1 when a line is eligible, else 0.
int mb_skip_target(int enabled, int blocked, int movie, int eligible);
// A line is playing, or one ended less than 250 ms ago.
bool mb_skip_dialogue_eligible();
// One press or release of a skip button; answers whether it is the skip logic's.
int mb_skip_press(mb_skip_button_t* button, int pressed, int target, u32 source);
// 1: press Escape now; 2: release it; 0: nothing.
int mb_skip_movie_step(mb_skip_movie_t* state, int requested, int movie_mode, u64 now_ns);
u64 mb_skip_now_ns();
const char* mb_skip_source_name(u32 source);

// The speech code's side of the mailbox (game and speech threads).
void mb_skip_dialogue_begin();
void mb_skip_dialogue_end();
// Takes a posted skip: its source (0 when none) and, when posted_ns is given, its post time.
u32 mb_skip_take(u64* posted_ns);
// Where a skip inside a line goes: 0 seek to *target (bytes), 1 the game's own paging key,
// 2 end the line.
u32 mb_skip_plan(const SkipPlanInput* input, u32* target);

// Test clock for the functions above; null restores the monotonic clock.
void mb_skip_set_clock(u64 (*clock)());
