// The SDL2 audio device: a queue-fed playback device (no callback), a producer thread
// "mirebrook-audio" that renders the mixer in pacer periods and queues them, an optional tap
// that sees every block sent, and the device's statistics.
#pragma once
#include "audio/mixer.h"
#include "audio/pacer.h"

// Sees every block the producer sends (silence included) before it is queued.
using AudioTap = void (*)(const float* frames, u32 count, void* context);

struct AudioBackend {
    AudioMixer* (*open)(u32 rate);
    void (*set_rate)(u32 rate);
    void (*close)();
    const char* (*name)();
};

struct AudioMixTiming {
    u64 chunks;
    u64 total_ns;
    u64 longest_ns;
};

struct AudioDeviceStats {
    u64 wakeups, underruns, backlog_drops, dropped_frames, producer_stalls, silence_frames,
        mixed_frames;
    i64 longest_gap;
    u32 queued_minimum;
    u32 queued_maximum;
    u32 queue_target;
    u32 peak_target;
};

const AudioBackend* sdl_audio_backend();
AudioMixer* sdl_open(u32 rate);
void sdl_set_rate(u32 rate);
void sdl_close();
const char* sdl_name();
void sdl_audio_set_tap(AudioTap tap, void* context);
void sdl_audio_stats(AudioDeviceStats* out);
void sdl_audio_mix_stats(AudioMixTiming* out);
u32 sdl_audio_device_queued_frames();

// Driver choice: (driver name or null, reason). A set SDL_AUDIODRIVER leaves the choice to SDL
// (reason 2); headless asks for "dummy" (3); default_wanted leaves SDL's default (1).
struct AudioDriverChoice {
    const char* driver;
    int reason;
};
AudioDriverChoice audio_choose_driver(int default_wanted, const char* env_driver, bool headless);
// True only for "1" or "true" in any letter case.
bool audio_headless_requested(const char* value);
// 5-second queue reports (MB_AUDIO_STATS): set, not empty, not starting with the digit 0.
bool audio_stats_requested(const char* value);
void audio_backend_line(char* buffer, size_t size, u32 rate, const char* driver);
