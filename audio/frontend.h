// Start-up and shut-down of the host audio front end: the mixer at 48 kHz on the SDL2 device,
// headless (device on the dummy driver, live 0, optional WAV capture), or, when no device
// opens, a plain mixer that a clock thread renders in real time so that sounds still end.
#pragma once
#include "runtime/types.h"

struct AudioDiagnostics {
    char driver[32];  // a copy: the driver's own text goes with the device
    i32 rate;
    i32 live;
    u64 frames_mixed;
    u64 clipped_samples;
    u64 limited_frames;
    float lowest_gain;
    float peak;
    u64 underruns;
    u64 backlog_drops;
    u64 producer_stalls;
    u32 queue_target;
    u64 mix_chunks;
    u64 mix_time_total;
    u64 mix_chunk_longest;
    u32 voices_started, voices_stolen, blocks_queued, streamed_ended;
};

int audio_init(int no_device);
int audio_init_headless(const char* path);
int audio_capture_wav(const char* path);
void audio_shutdown();
void audio_get_diagnostics(AudioDiagnostics* out);
u32 audio_underruns();
int audio_rate();
// The clock that paces the plain mixer when there is no device (monotonic ns; null restores
// the steady clock). Tests inject a clock of their own.
void audio_set_plain_clock(i64 (*now_ns)());
int audio_live();
