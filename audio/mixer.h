// The host's one software mixer: PCM voices (8-bit unsigned or 16-bit signed, mono or stereo,
// any rate) with gains, loops, a rate override and one waiting block for gapless streaming;
// ring-buffered streams; and pull generators. The mixer has no lock of its own: its creator
// hands it lock hooks, and every operation on shared state runs between them.
#pragma once
#include "audio/limiter.h"
#include "runtime/types.h"

struct AudioFormat {
    u32 rate;
    u16 channels;  // 1 or 2, interleaved left first
    u16 bits;      // 8 (unsigned, silence 128) or 16 (signed little-endian)
};

u32 audio_format_block(const AudioFormat* format);
int audio_format_valid(const AudioFormat* format);

struct AudioMixerLocks {
    void* context;
    void (*lock)(void* context);
    void (*unlock)(void* context);
};

struct AudioBlockSource {
    const void* data;
    void (*release)(void* context);  // none: the data is freed with free()
    void* context;
};

struct AudioBlock {
    void* data;
    u32 size;
    i32 references;
    void (*release)(void* context);
    void* context;
};

struct AudioMixer;

struct AudioFramePair {
    float left, right;
};

constexpr int kAudioHistoryFrames = 48;

struct AudioVoice {
    AudioMixer* mixer;
    AudioVoice* next;
    AudioFormat format;
    AudioBlock* block;
    AudioBlock* queued;
    double position;  // frames from the start of the current block
    u32 frequency;    // playback-rate override; 0 = the format's rate
    i32 playing;
    i32 loops;  // repeats still to play; -1 forever
    i32 finished;
    AudioFramePair history[kAudioHistoryFrames];
    i32 history_count;
    float gain;
    float left_gain, right_gain;
    i32 linked;
};

struct AudioStream {
    AudioMixer* mixer;
    AudioStream* next;
    AudioFormat format;
    u8* ring;
    u32 capacity;
    u32 read_offset;
    u32 queued;
    double fraction;
    u64 played_frames;
    float gain;
    i32 paused;
    i32 linked;
};

using AudioRenderFn = void (*)(float* frames, i32 count, void* context);

struct AudioGenerator {
    AudioMixer* mixer;
    AudioGenerator* next;
    AudioRenderFn render;
    void* context;
    float gain;
};

struct AudioMixerStats {
    u64 frames_mixed;
    u64 clipped_samples;
    u64 limited_frames;
    float lowest_gain;
    float peak;
};

struct AudioMixer {
    u32 rate;
    AudioMixerLocks hooks;
    float master_gain;
    AudioVoice* voices;
    AudioStream* streams;
    AudioGenerator* generators;
    i32 voice_count;
    i32 stream_count;
    AudioMixerStats stats;
    AudioLimiter limiter;
    float* gain_buffer;
    u32 gain_capacity;
};

// Mixer.
AudioMixer* audio_mixer_create(u32 rate, const AudioMixerLocks* hooks);
void audio_mixer_destroy(AudioMixer* mixer);
u32 audio_mixer_rate(const AudioMixer* mixer);
void audio_mixer_set_rate(AudioMixer* mixer, u32 rate);
void audio_mixer_set_master_gain(AudioMixer* mixer, float gain);
i32 audio_mixer_voice_count(const AudioMixer* mixer);
i32 audio_mixer_stream_count(const AudioMixer* mixer);
AudioMixerStats* audio_mixer_stats(AudioMixerStats* out, AudioMixer* mixer);
// The mix pass: frames interleaved stereo float frames at the mixer's rate, within [-1, 1].
void audio_mixer_mix(AudioMixer* mixer, float* out, u32 frames);

// Voices.
AudioVoice* audio_voice_create(AudioMixer* mixer, const AudioFormat* format, u32 bytes);
AudioVoice* audio_voice_create_in(AudioMixer* mixer, const AudioFormat* format, u32 bytes,
                                  const AudioBlockSource* source);
AudioVoice* audio_voice_attach(AudioMixer* mixer, const AudioFormat* format, u32 bytes,
                               const AudioBlockSource* source);
AudioVoice* audio_voice_duplicate(AudioMixer* mixer, AudioVoice* voice);
void audio_voice_destroy(AudioVoice* voice);
void* audio_voice_data(const AudioVoice* voice);
u32 audio_voice_size(const AudioVoice* voice);
AudioFormat audio_voice_format(const AudioVoice* voice);
void audio_voice_play(AudioVoice* voice, int loop);
void audio_voice_play_loops(AudioVoice* voice, i32 loops);
void audio_voice_set_loops(AudioVoice* voice, i32 loops);
void audio_voice_stop(AudioVoice* voice);
void audio_voice_pause(AudioVoice* voice, int paused);
int audio_voice_finished(AudioVoice* voice);
int audio_voice_status(AudioVoice* voice);
int audio_voice_queue(AudioVoice* voice, const AudioBlockSource* source, u32 bytes);
int audio_voice_queued(AudioVoice* voice);
void audio_voice_positions(AudioVoice* voice, u32* play, u32* write);
int audio_voice_set_position(AudioVoice* voice, u32 offset);
void audio_voice_set_gain(AudioVoice* voice, float gain);
void audio_voice_set_frequency(AudioVoice* voice, u32 rate);
u32 audio_voice_frequency(const AudioVoice* voice);
void audio_voice_set_spatial(AudioVoice* voice, float left, float right);
int audio_voice_lock(AudioVoice* voice, u32 offset, u32 bytes, void** first, u32* first_len,
                     void** second, u32* second_len);

// Streams.
AudioStream* audio_stream_open(AudioMixer* mixer, const AudioFormat* format, u32 milliseconds);
u32 audio_stream_push(AudioStream* stream, const void* data, u32 bytes);
u32 audio_stream_queued(AudioStream* stream);
u64 audio_stream_played_frames(AudioStream* stream);
void audio_stream_set_gain(AudioStream* stream, float gain);
void audio_stream_pause(AudioStream* stream, int paused);
int audio_stream_paused(AudioStream* stream);
void audio_stream_flush(AudioStream* stream);
void audio_stream_close(AudioStream* stream);

// Generators: render is called only from the mix pass, with the mixer lock held, with a zeroed
// buffer of at most 1,024 interleaved stereo frames.
AudioGenerator* audio_generator_add(AudioMixer* mixer, AudioRenderFn render, void* context,
                                    float gain);
void audio_generator_set_gain(AudioGenerator* generator, float gain);
void audio_generator_remove(AudioGenerator* generator);

// Mutex wrappers for the channel front end and the device.
struct SDL_mutex;
SDL_mutex* audio_mutex_create();
void audio_mutex_destroy(SDL_mutex* mutex);
void audio_mutex_lock(SDL_mutex* mutex);
void audio_mutex_unlock(SDL_mutex* mutex);

// Lock helpers used by the mixer's own operations and the mix pass.
inline void audio_mixer_lock(AudioMixer* m) {
    if (m->hooks.lock) m->hooks.lock(m->hooks.context);
}
inline void audio_mixer_unlock(AudioMixer* m) {
    if (m->hooks.unlock) m->hooks.unlock(m->hooks.context);
}
// Sample conversion shared by every reader of sample data.
inline float audio_sample_u8(u8 b) {
    return (static_cast<int>(b) - 128) * 0.0078125f;
}
inline float audio_sample_s16(i16 w) {
    return static_cast<float>(w) * 3.0517578125e-05f;
}
// Releases one reference to a block (frees it when it was the last).
void audio_block_release(AudioBlock* block);
