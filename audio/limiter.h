// Look-ahead peak limiter run over every mix pass before the final hard clip: frames whose
// louder channel exceeds full scale are scaled down along a short attack ramp and recover slowly.
#pragma once
#include "runtime/types.h"

struct AudioLimiter {
    float gain;  // gain at the end of the last pass, never above 1
    u64 limited_frames;
    float lowest_gain;
};

void audio_limiter_init(AudioLimiter* limiter);
// Scales the interleaved stereo frames in place; gains is scratch of at least count floats.
// Returns the largest absolute sample value before limiting (0 for count 0).
float audio_limiter_process(AudioLimiter* limiter, float* frames, u32 count, u32 rate,
                            float* gains);
