// The front end's single process-wide state: the mixer, the device back end, the channel table
// and its counters, the WAV capture. Shared by the front end and the channel operations.
#pragma once
#include <cstdio>

#include "audio/device.h"
#include "audio/mixer.h"

constexpr int kAudioChannels = 32;

struct AudioChannel {
    i32 id;  // 0 = free
    AudioVoice* voice;
    AudioGenerator* generator;
    i32 bits;
    i32 channels;
    i32 volume;
    i32 pan;
    i32 paused;
    i32 queued;
};

struct AudioHostState {
    AudioMixer* mixer;
    const AudioBackend* backend;
    SDL_mutex* mutex;
    AudioChannel channel[kAudioChannels];
    i32 last_id;
    i32 live;
    u32 voices_started, voices_stolen, blocks_queued, streamed_ended;
    std::FILE* capture;
    u32 capture_bytes;
};

AudioHostState& audio_host_state();
// The front-end mutex: made on first use, kept for the life of the process.
SDL_mutex* audio_front_mutex();
