#include "audio/limiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Pass {
    std::vector<float> frames;
    std::vector<float> gains;
    explicit Pass(size_t n, float value = 0.25f) : frames(2 * n, value), gains(n) {}
    float run(AudioLimiter& l) {
        return audio_limiter_process(&l, frames.data(), static_cast<u32>(gains.size()), 48000,
                                     gains.data());
    }
};

TEST(Limiter, PassWithinFullScaleIsUntouched) {
    AudioLimiter l;
    audio_limiter_init(&l);
    Pass p(64);
    p.frames[10] = -0.9f;
    const std::vector<float> before = p.frames;
    EXPECT_FLOAT_EQ(p.run(l), 0.9f);
    EXPECT_EQ(p.frames, before);
    EXPECT_EQ(l.limited_frames, 0u);
}

TEST(Limiter, PeakInMiddleRampsDownAndRecoversAcrossPasses) {
    AudioLimiter l;
    audio_limiter_init(&l);
    Pass p(512, 0.5f);
    p.frames[2 * 300] = 2.0f;
    EXPECT_FLOAT_EQ(p.run(l), 2.0f);
    const float a = 1.0f / 97.0f, r = 1.0f / 3841.0f;
    // The peak frame itself reaches gain 0.5.
    EXPECT_NEAR(p.frames[2 * 300], 1.0f, 1e-5);
    // Ahead of it the gain falls by 1/97 per frame: 10 frames before, gain 0.5 + 10a.
    EXPECT_NEAR(p.frames[2 * 290] / 0.5f, 0.5f + 10 * a, 1e-4);
    // About 49 frames before the peak the ramp starts; well before it nothing is scaled.
    EXPECT_FLOAT_EQ(p.frames[2 * 240], 0.5f);
    EXPECT_LT(p.frames[2 * 260], 0.5f);
    // After it the gain rises by 1/3841 per frame.
    EXPECT_NEAR(p.frames[2 * 400] / 0.5f, 0.5f + 100 * r, 1e-4);
    EXPECT_LT(l.gain, 1.0f);
    // The recovery carries into a pass without a peak of its own.
    Pass next(2048, 0.5f);
    next.run(l);
    EXPECT_LT(next.frames[0], 0.5f);
    EXPECT_FLOAT_EQ(next.frames[2 * 2047], 0.5f);
    EXPECT_FLOAT_EQ(l.gain, 1.0f);
    EXPECT_NEAR(l.lowest_gain, 0.5f, 1e-6);
}

TEST(Limiter, PeakInFirstFrameMeetsFullReductionAtOnce) {
    AudioLimiter l;
    audio_limiter_init(&l);
    Pass p(32, 0.1f);
    p.frames[0] = 1.5f;
    p.frames[1] = 0.3f;
    p.run(l);
    EXPECT_NEAR(p.frames[0], 1.0f, 1e-6);
    EXPECT_NEAR(p.frames[1], 0.2f, 1e-6);  // both channels share the frame's gain
    EXPECT_EQ(l.limited_frames, 32u);      // frames, not samples
}

TEST(Limiter, EmptyPassChangesNothing) {
    AudioLimiter l;
    audio_limiter_init(&l);
    EXPECT_EQ(audio_limiter_process(&l, nullptr, 0, 48000, nullptr), 0.0f);
    EXPECT_EQ(l.gain, 1.0f);
}

}  // namespace
