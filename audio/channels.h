// Host audio channels: 32 numbered channels on the one mixer, each playing a sample voice (the
// caller's memory, in place) or a generator. Ids are positive and unique from each start of the
// audio host; volume and pan are 0..127 (pan 64 = centre).
#pragma once
#include "audio/mixer.h"
#include "runtime/types.h"

i32 audio_play_ch(const void* data, u32 bytes, i32 bits, i32 flag, i32 channels, i32 rate,
                  i32 volume, i32 pan, i32 loops);
i32 audio_play_synth(AudioRenderFn render, void* context, i32 volume);
int audio_queue(i32 id, const void* data, u32 bytes);
int audio_queued(i32 id);
void audio_stop(i32 id);
int audio_playing(i32 id);
i32 audio_frames(i32 id);
void audio_set(i32 id, i32 volume, i32 pan, i32 rate);
void audio_loop(i32 id, i32 loops);
void audio_pause(i32 id, i32 paused);
void audio_stop_all();
void audio_master(i32 level);
// Renders frames interleaved stereo frames of 16-bit output straight from the mixer.
void audio_render(i16* out, i32 frames);

// The left and right gains of a mono channel at volume v and pan p (stereo channels play at
// v / 127 with the pan ignored).
struct AudioPanGains {
    float left, right;
};
AudioPanGains audio_pan_gains(i32 volume, i32 pan);
// Float sample to audio_render's 16-bit value (rounded half away from zero, saturated).
i16 audio_render_sample(float s);
