/*
 * Checks the samples audio_mixer_mix writes, for voices, streams and generators. MixFixture gives
 * each test a 48 kHz mixer; the test attaches sources, mixes some frames and compares the output
 * with values worked out from the source. Output is interleaved stereo, so out[2 * n] is the first
 * channel of frame n. Voices read straight from a Pcm's vector, which therefore has to live and
 * keep its size while it is being mixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"

namespace {

struct Pcm {
    std::vector<i16> samples;
    // The release callback does nothing because the vector keeps ownership of the samples.
    AudioBlockSource source() {
        return {samples.data(), [](void*) {}, nullptr};
    }
    u32 bytes() const { return static_cast<u32>(samples.size() * 2); }
};

// The modulus keeps values inside i16; with the default step of 100 the ramp falls back to 0 after
// 300 samples.
Pcm ramp(size_t n, int step = 100) {
    Pcm p;
    for (size_t i = 0; i < n; ++i) p.samples.push_back(static_cast<i16>((i * step) % 30000));
    return p;
}

// amp is a share of full scale and must not exceed 1, or the rounded value no longer fits an i16.
Pcm sine(size_t n, double freq, double rate, double amp) {
    Pcm p;
    for (size_t i = 0; i < n; ++i)
        p.samples.push_back(
            static_cast<i16>(std::lround(amp * 32767 * std::sin(2 * M_PI * freq * i / rate))));
    return p;
}

struct MixFixture : ::testing::Test {
    AudioMixer* m = audio_mixer_create(48000, nullptr);
    ~MixFixture() override { audio_mixer_destroy(m); }
    std::vector<float> mix(u32 frames) {
        std::vector<float> out(2 * frames);
        audio_mixer_mix(m, out.data(), frames);
        return out;
    }
    // Returns a voice that is already playing, without loops. Nothing is heard until mix is
    // called, so a test can still change its settings first.
    AudioVoice* voice(Pcm& p, u32 rate) {
        const AudioFormat f{rate, 1, 16};
        auto src = p.source();
        AudioVoice* v = audio_voice_attach(m, &f, p.bytes(), &src);
        audio_voice_play(v, 0);
        return v;
    }
};

// At equal rates each output frame is one source frame, with no filter between them. The two
// spatial values scale the first and second channel.
TEST_F(MixFixture, SameRateVoiceAddsItsOwnSamples) {
    Pcm p = ramp(256);
    AudioVoice* v = voice(p, 48000);
    audio_voice_set_spatial(v, 0.5f, 1.0f);
    const auto out = mix(100);
    for (int n = 0; n < 100; ++n) {
        ASSERT_FLOAT_EQ(out[2 * n], audio_sample_s16(p.samples[n]) * 0.5f) << n;
        ASSERT_FLOAT_EQ(out[2 * n + 1], audio_sample_s16(p.samples[n])) << n;
    }
}

TEST_F(MixFixture, ResamplerChoice) {
    // 96 kHz at position 0: every second source frame, directly.
    Pcm fast = ramp(512);
    voice(fast, 96000);
    auto out = mix(100);
    for (int n = 0; n < 100; ++n)
        ASSERT_FLOAT_EQ(out[2 * n], audio_sample_s16(fast.samples[2 * n])) << n;
    // The first voice has used only 200 of its 512 source frames and would otherwise be added to
    // the next output.
    audio_mixer_destroy(m);
    m = audio_mixer_create(48000, nullptr);
    // 50 kHz: linear interpolation between neighbours.
    Pcm lin = ramp(512);
    voice(lin, 50000);
    out = mix(50);
    for (int n = 0; n < 50; ++n) {
        // For n = 1 the position is 1.0417, so the result lies 4.17 percent of the way from sample
        // 1 to sample 2.
        const double pos = n * (50000.0 / 48000.0);
        const int i = static_cast<int>(pos);
        const float f = static_cast<float>(pos - i);
        const float a = audio_sample_s16(lin.samples[i]), b = audio_sample_s16(lin.samples[i + 1]);
        ASSERT_NEAR(out[2 * n], a + f * (b - a), 1e-6) << n;
    }
}

TEST_F(MixFixture, SincKeepsToneFrequencyAndLevel) {
    // A 1 kHz tone at 22,050 Hz resampled to 48 kHz keeps its level and frequency.
    Pcm p = sine(22050, 1000.0, 22050.0, 0.5);
    voice(p, 22050);
    const auto out = mix(4800);
    double peak = 0;
    int crossings = 0;
    // The first 200 frames are left out, so only the settled tone is measured. An upward zero
    // crossing occurs once per period and so counts the periods.
    for (int n = 200; n < 4800; ++n) {
        peak = std::max(peak, std::fabs(static_cast<double>(out[2 * n])));
        if (out[2 * (n - 1)] < 0 && out[2 * n] >= 0) ++crossings;
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
    EXPECT_NEAR(crossings, 96, 1);  // 4,600 frames (95.8 ms) of a 1 kHz tone
}

TEST_F(MixFixture, QueuedBlockContinuesWithoutGap) {
    // One sine split in two blocks: the hand-over leaves no discontinuity.
    Pcm whole = sine(8820, 440.0, 22050.0, 0.8);
    Pcm first, second;
    first.samples.assign(whole.samples.begin(), whole.samples.begin() + 4410);
    second.samples.assign(whole.samples.begin() + 4410, whole.samples.end());
    AudioVoice* v = voice(first, 22050);
    auto src = second.source();
    ASSERT_EQ(audio_voice_queue(v, &src, second.bytes()), 1);
    // The first block's 4410 frames last 200 ms, or 9600 output frames, so the hand-over falls
    // inside this pass. Both blocks together would last 19200 frames, so the voice does not run
    // dry.
    const auto out = mix(15000);
    EXPECT_EQ(audio_voice_queued(v), 0);
    // The largest frame-to-frame step of a 440 Hz tone at 0.8 and 48 kHz is about 0.046.
    double worst = 0;
    for (int n = 100; n < 19000 && n < 15000; ++n)
        worst = std::max(worst, std::fabs(static_cast<double>(out[2 * n] - out[2 * (n - 1)])));
    EXPECT_LT(worst, 0.05);
    EXPECT_EQ(v->history_count, 48);
}

TEST_F(MixFixture, HandOverTakesRemainderIntoNewBlock) {
    Pcm a = ramp(10, 1000), b = ramp(10, 7);
    AudioVoice* v = voice(a, 96000);  // step 2: position 10 after 5 frames
    auto src = b.source();
    audio_voice_queue(v, &src, b.bytes());
    const auto out = mix(7);
    // Frames 0 to 4 read a at 0, 2, 4, 6 and 8. Position 10 is then position 0 of b, and the next
    // frame reads b at 2, which is 14 where a would hold 2000.
    EXPECT_FLOAT_EQ(out[2 * 5], audio_sample_s16(b.samples[0]));
    EXPECT_FLOAT_EQ(out[2 * 6], audio_sample_s16(b.samples[2]));
}

TEST_F(MixFixture, LoopsAndFinishing) {
    Pcm p = ramp(10, 1000);
    AudioVoice* v = voice(p, 48000);
    // Two loops mean three passes over the block: 3 * 10 = 30 frames, after which the rest of the
    // output is silent.
    audio_voice_play_loops(v, 2);
    auto out = mix(40);
    for (int n = 0; n < 30; ++n) ASSERT_FLOAT_EQ(out[2 * n], audio_sample_s16(p.samples[n % 10]));
    for (int n = 30; n < 40; ++n) ASSERT_EQ(out[2 * n], 0.0f);  // finished mid-pass
    EXPECT_EQ(audio_voice_finished(v), 1);
    EXPECT_EQ(v->position, 0.0);
    // A count of -1 loops without end, and the finished voice starts again. 1000 frames are 100
    // rounds of the block.
    audio_voice_play_loops(v, -1);
    mix(1000);
    EXPECT_EQ(audio_voice_finished(v), 0);
}

TEST_F(MixFixture, FractionNearOneUsesLastRow) {
    // Row 512's taps are centred on the next source frame.
    Pcm p = ramp(200, 50);
    AudioVoice* v = voice(p, 24000);
    // The fraction 0.9995 times 512 is 511.7, nearer to row 512 than to 511.
    v->position = 100.9995;
    const auto out = mix(1);
    EXPECT_NEAR(out[0], audio_sample_s16(p.samples[101]), 1e-5);
}

TEST_F(MixFixture, StreamsInterpolateAndStopWhenDry) {
    const AudioFormat f{24000, 1, 16};
    AudioStream* s = audio_stream_open(m, &f, 100);
    Pcm p = ramp(5, 1000);
    audio_stream_push(s, p.samples.data(), p.bytes());
    auto out = mix(4);
    EXPECT_EQ(out[0], 0.0f);  // paused at opening
    audio_stream_pause(s, 0);
    out = mix(20);
    EXPECT_FLOAT_EQ(out[0], audio_sample_s16(p.samples[0]));
    // The step is 24000 / 48000 = 0.5, so the second output frame lies halfway between the first
    // two samples.
    EXPECT_FLOAT_EQ(out[2],
                    0.5f * (audio_sample_s16(p.samples[0]) + audio_sample_s16(p.samples[1])));
    // Five source frames cover about 10 output frames, so frame 19 lies past the end.
    EXPECT_EQ(out[2 * 19], 0.0f);
    EXPECT_EQ(audio_stream_queued(s), 0u);
    EXPECT_EQ(s->fraction, 0.0);
    // Counts source frames, not output frames; the pass made while paused used up none.
    EXPECT_EQ(audio_stream_played_frames(s), 5u);
}

TEST_F(MixFixture, GeneratorsPulledInChunks) {
    std::vector<i32> calls;
    auto render = [](float* f, i32 n, void* ctx) {
        static_cast<std::vector<i32>*>(ctx)->push_back(n);
        for (i32 i = 0; i < 2 * n; ++i) f[i] = 0.25f;
    };
    audio_generator_add(m, render, &calls, 2.0f);
    const auto out = mix(1500);
    // A pass is cut into pieces of at most 1024 frames: 1500 = 1024 + 476. The sample checked next
    // is the last of the second piece, 0.25 * 2 = 0.5.
    EXPECT_EQ(calls, (std::vector<i32>{1024, 476}));
    EXPECT_FLOAT_EQ(out[2999], 0.5f);
    mix(0);
    EXPECT_EQ(calls.size(), 2u);  // frames 0 calls no generator
}

TEST_F(MixFixture, OutputNeverLeavesFullScaleAndClipsAreCounted) {
    auto render = [](float* f, i32 n, void*) {
        for (i32 i = 0; i < 2 * n; ++i) f[i] = 3.0f;
    };
    audio_generator_add(m, render, nullptr, 1.0f);
    const auto out = mix(256);
    for (float s : out) ASSERT_LE(std::fabs(s), 1.0f);
    AudioMixerStats st;
    audio_mixer_stats(&st, m);
    EXPECT_EQ(st.frames_mixed, 256u);
    // The peak is taken before limiting, so it shows the generator's 3.0. Bringing that to full
    // scale needs a gain of 1/3 in all 256 frames.
    EXPECT_FLOAT_EQ(st.peak, 3.0f);
    EXPECT_EQ(st.limited_frames, 256u);
    EXPECT_NEAR(st.lowest_gain, 1.0f / 3.0f, 1e-6);
}

}  // namespace
