// Spoken lines in step with the host's speech track: the line record and the dialogue clock
// shared with the digital service, the hooks on the game's speech session, step, tick and
// sample-position routines, and Skip Dialogue.
#pragma once
#include "runtime/dispatch.h"
#include "runtime/types.h"

struct SpeechLineRecord {
    i32 open;
    char id[12];
    const char* outcome;  // null reads "completed"
    u32 last_page;
    u64 start_time;
    u64 thread;
    u64 ticks, waits, wait_time, position_queries, steps, page_changes, skips, skips_next;
    i64 start_cpu;
    u64 slowest_skip;
    u64 underruns_at_start, stalls_at_start;
    i64 frames_at_start;
};

struct DialogueClock {
    char id[12];
    u32 line_bytes;
    u32 last_answer;
    u32 last_page;
    u32 page_changes;
    u64 position_queries;
    u64 steps;
    u64 blocks_asked;
    u64 blocks_supplied;
    i32 active;
};

extern SpeechLineRecord g_line;
extern DialogueClock g_sync;
// The digital slot whose game sample the host line replaces (-1 none), and the byte length of
// the line the host last finished or cut (0 none).
extern i32 g_speech_slot;
extern u32 g_ended_total;

void dialogue_clock_summary(const char* reason, u32 delivered);
void line_end();
void stop_skipped_speech();

void sos_speech_session(recomp_fn routine);
void sos_speech_step(recomp_fn routine);
void sos_speech_tick(recomp_fn routine);
void sos_digi_position(recomp_fn routine);
// Binds the four hooks to the game's speech routines where the guest program has them.
void mb_speech_bind_hooks();

// The game's speech-line words.
constexpr u32 kSpeechLevelLeft = 0x6385F0;
constexpr u32 kSpeechLevelRight = 0x6385F4;
constexpr u32 kPageIndex = 0x63864C;
constexpr u32 kPageCount = 0x4E4F50;
constexpr u32 kPageStart = 0x638648;
constexpr u32 kPageLength = 0x4E4F48;
constexpr u32 kLatencyBytes = 0x4E4F44;
constexpr u32 kCaptionPause = 0x6385E0;
constexpr u32 kPageKeyRequest = 0x6385D4;
constexpr u32 kDigitalSoundFlag = 0x4E4F5C;
constexpr u32 kDriverHandle = 0x6385D0;
constexpr u32 kSampleHandle = 0x638554;
constexpr u32 kAudioLength = 0x638638;
constexpr u32 kEvenTable = 0x63834C;
constexpr u32 kOddTable = 0x63844C;
constexpr u32 kSpeechSession = 0x43129A;
constexpr u32 kSpeechStep = 0x430E39;
constexpr u32 kSpeechTick = 0x430F7A;
constexpr u32 kDigiSamplePosition = 0x432550;

// The skip planner's input (page index, count, start, length, latency, position, line bytes,
// paused, host playing).
struct SkipPlanInput {
    u32 page_index, page_count, page_start, page_length, latency_bytes, position, line_bytes,
        paused, host_playing;
};
