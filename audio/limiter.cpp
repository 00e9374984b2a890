/*
 * Measures each stereo frame's louder channel, turns peaks above 1 into target gains, and applies
 * them in a second, forward pass. The gain kept in the limiter joins one buffer to the next, so
 * buffers must come in playing order; the look-ahead reaches no further than the buffer given.
 */
#include "audio/limiter.h"

#include <algorithm>
#include <cmath>

void audio_limiter_init(AudioLimiter* limiter) {
    limiter->gain = 1.0f;
    limiter->limited_frames = 0;
    limiter->lowest_gain = 1.0f;
}

float audio_limiter_process(AudioLimiter* limiter, float* frames, u32 count, u32 rate,
                            float* gains) {
    if (count == 0) return 0.0f;
    float peak = 0.0f;
    bool over = false;
    for (u32 i = 0; i < count; ++i) {
        const float p = std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1]));
        if (p > peak) peak = p;
        if (p > 1.0f) {
            gains[i] = 1.0f / p;
            over = true;
        } else {
            gains[i] = 1.0f;
        }
    }
    // A gain still recovering from an earlier buffer needs the loop below, even when this one has
    // no peak.
    if (!over && limiter->gain >= 1.0f) return peak;

    const float attack = 1.0f / (0.002f * static_cast<float>(rate) + 1.0f);
    const float release = 1.0f / (0.08f * static_cast<float>(rate) + 1.0f);
    // Backwards: ahead of a peak the targets fall in a straight line down to its gain.
    gains[count - 1] = std::min(gains[count - 1], 1.0f + attack);
    for (u32 i = count - 1; i-- > 0;) gains[i] = std::min(gains[i], gains[i + 1] + attack);

    float g = limiter->gain;
    for (u32 i = 0; i < count; ++i) {
        // The gain drops to its target at once but climbs by release at most: at 48000 Hz that is
        // 1/3841 per frame.
        g = std::min(std::min(1.0f, gains[i]), g + release);
        if (g < 1.0f) {
            frames[2 * i] *= g;
            frames[2 * i + 1] *= g;
            ++limiter->limited_frames;
            limiter->lowest_gain = std::min(limiter->lowest_gain, g);
        }
    }
    limiter->gain = g;
    return peak;
}
