// The audio queue pacer: at each wake-up of the producer thread it decides how much silence and
// mixed audio to push and when to wake next, keeping the device queue near a target that rises
// after underruns and falls after long calm. Pure: the caller passes time and queue size.
#pragma once
#include <cstddef>

#include "runtime/types.h"

struct AudioPacer {
    u32 rate;
    u32 frame_bytes;
    u32 period_frames;
    i64 period_length;  // ns
    u32 queue_target;   // periods, 2..8
    u32 started;
    i64 next_deadline;
    i64 last_wakeup;
    i64 correction;
    u32 warmup;
    u32 window_ticks;
    u32 window_minimum;
    u32 window_underruns;
    u32 calm_windows;
    u64 wakeups, underruns, backlog_drops, dropped_frames, producer_stalls, silence_frames,
        mixed_frames;
    i64 longest_gap;
    u32 queued_minimum;
    u32 queued_maximum;
    u32 peak_target;
};

struct AudioPacerPlan {
    u32 clear;
    u32 silence_frames;
    u32 mix_frames;
    i64 next_deadline;
};

void audio_pacer_init(AudioPacer* pacer, u32 rate, u32 frame_bytes);
void audio_pacer_set_rate(AudioPacer* pacer, u32 rate);
AudioPacerPlan audio_pacer_tick(AudioPacer* pacer, i64 now, u32 queued_bytes);
void audio_pacer_report(const AudioPacer* pacer, char* buffer, size_t size);
u32 audio_pacer_period_frames(u32 rate);
u32 audio_pacer_queue_limit_bytes(const AudioPacer* pacer);
double audio_pacer_bytes_to_ms(const AudioPacer* pacer, double bytes);
