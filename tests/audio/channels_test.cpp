/*
 * Exercises the audio channel layer without a sound device: starting, stealing, adjusting,
 * queueing and ending sounds, along with the pan and sample conversion arithmetic. Sounds are
 * addressed by id, and 0 from a start means it was refused. The tests pull output through
 * audio_render when they need time to pass. Each test needs audio_init before and audio_shutdown
 * after, which the fixture supplies and the standalone render test does itself.
 */
#include "audio/channels.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/frontend.h"
#include "audio/host_state.h"

namespace {

// The front end without a device: a plain mixer that the tests render through audio_render.
struct ChannelFixture : ::testing::Test {
    // At 8-bit mono and 48000 Hz one byte is one frame, so this is a tenth of a second of sound.
    std::vector<u8> pcm8 = std::vector<u8>(4800, 200);
    void SetUp() override { audio_init(1); }
    void TearDown() override { audio_shutdown(); }
    i32 start(i32 loops = 0, i32 volume = 127, i32 pan = 64) {
        return audio_play_ch(pcm8.data(), static_cast<u32>(pcm8.size()), 8, 0, 1, 48000, volume,
                             pan, loops);
    }
};

TEST(ChannelPan, PanLaw) {
    // The cases fit volume * (127 - pan) / 64 on the left and volume * pan / 64 on the right, cut
    // to whole numbers and capped at 127. Volume 100 at pan 32 gives 148, capped to full gain, and
    // 50. At pan 64 the left is 127 * 63 / 64 = 125, so the centre is slightly uneven.
    const struct {
        i32 volume, pan;
        float left, right;
    } cases[] = {{127, 64, 125 / 127.0f, 1.0f}, {127, 0, 1.0f, 0.0f},
                 {127, 127, 0.0f, 1.0f},        {64, 64, 63 / 127.0f, 64 / 127.0f},
                 {100, 32, 1.0f, 50 / 127.0f},  {0, 99, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const AudioPanGains g = audio_pan_gains(c.volume, c.pan);
        EXPECT_FLOAT_EQ(g.left, c.left) << c.volume << "/" << c.pan;
        EXPECT_FLOAT_EQ(g.right, c.right) << c.volume << "/" << c.pan;
    }
}

TEST(ChannelRender, Rounding) {
    // Scaling is by 32767 with rounding away from zero at the half: 0.5 gives 16383.5 and so
    // 16384. Only values below full scale reach -32768, through the clamp; -1.0 stops at -32767.
    const struct {
        float in;
        i16 out;
    } cases[] = {{0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767}, {-1.0f, -32767},
                 {2.0f, 32767}, {-2.0f, -32768}, {0.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(audio_render_sample(c.in), c.out) << c.in;
}

TEST(ChannelRender, RendersInChunksOf1024) {
    audio_init(1);
    std::vector<i32> calls;
    audio_play_synth(
        [](float* f, i32 n, void* ctx) {
            // The context pointer carries the vector of chunk sizes. The generator must fill 2 * n
            // floats because the output is stereo.
            static_cast<std::vector<i32>*>(ctx)->push_back(n);
            for (i32 i = 0; i < 2 * n; ++i) f[i] = 0.5f;
        },
        &calls, 127);
    std::vector<i16> out(2 * 1500);
    audio_render(out.data(), 1500);
    audio_stop_all();
    // 1500 frames are split into one full chunk of 1024 and the remaining 476.
    EXPECT_EQ(calls, (std::vector<i32>{1024, 476}));
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[2999], 16384);
    audio_shutdown();
}

TEST_F(ChannelFixture, RefusedStarts) {
    const u8 b[4] = {1, 2, 3, 4};
    EXPECT_EQ(audio_play_ch(b, 4, 8, 1, 1, 22050, 127, 64, 0), 0);   // 8-bit with a flag
    EXPECT_EQ(audio_play_ch(b, 4, 8, 0, 3, 22050, 127, 64, 0), 0);   // channels
    EXPECT_EQ(audio_play_ch(b, 4, 8, 0, 1, 0, 127, 64, 0), 0);       // rate
    EXPECT_EQ(audio_play_ch(b, 4, 12, 0, 1, 22050, 127, 64, 0), 0);  // bits
    EXPECT_EQ(audio_play_ch(b, 1, 16, 0, 1, 22050, 127, 64, 0), 0);  // less than a frame
    EXPECT_EQ(audio_play_ch(nullptr, 4, 8, 0, 1, 22050, 127, 64, 0), 0);
    EXPECT_NE(audio_play_ch(b, 4, 16, 7, 1, 22050, 127, 64, 0), 0);  // 16-bit ignores the flag
}

TEST_F(ChannelFixture, ThirtyThirdStartStealsOldest) {
    std::vector<i32> ids;
    // Looping forever keeps all 32 channels busy, so the next start has to take one from a running
    // sound.
    for (int i = 0; i < 32; ++i) ids.push_back(start(-1));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ids[i], i + 1);
    const i32 id = start(-1);
    // Ids go on counting when a channel is reused, so the stolen sound's id 1 no longer matches
    // anything.
    EXPECT_EQ(id, 33);
    EXPECT_EQ(audio_playing(ids[0]), 0);
    EXPECT_EQ(audio_playing(ids[1]), 1);
    AudioDiagnostics d;
    audio_get_diagnostics(&d);
    EXPECT_EQ(d.voices_stolen, 1u);
    EXPECT_EQ(d.voices_started, 33u);
}

TEST_F(ChannelFixture, GeneratorsAreNeverStolen) {
    auto silent = [](float*, i32, void*) {};
    // With every channel held by a generator there is nothing to steal, so both a sample and
    // another generator get 0.
    for (int i = 0; i < 32; ++i) ASSERT_NE(audio_play_synth(silent, nullptr, 127), 0);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(audio_play_synth(silent, nullptr, 127), 0);
    EXPECT_EQ(audio_playing(1), 1);
    EXPECT_EQ(audio_frames(1), -1);
}

TEST_F(ChannelFixture, SetQueueAndQueries) {
    const i32 id = start(-1);
    AudioChannel* c = nullptr;
    // Finds the channel slot behind the id, as the public calls do not expose volume or gains.
    for (AudioChannel& ch : audio_host_state().channel)
        if (ch.id == id) c = &ch;
    ASSERT_NE(c, nullptr);
    // -1 for volume or pan and 0 for the rate leave the setting alone. A volume of 200 is out of
    // range and is ignored rather than clamped.
    audio_set(id, -1, -1, 0);
    EXPECT_EQ(c->volume, 127);
    audio_set(id, 200, -1, 0);
    EXPECT_EQ(c->volume, 127);
    // Pan 0 boosts the left side: 64 * 127 / 64 = 127, hence full gain at about half volume.
    audio_set(id, 64, 0, 0);
    EXPECT_FLOAT_EQ(c->voice->left_gain, 1.0f);
    EXPECT_FLOAT_EQ(c->voice->right_gain, 0.0f);
    audio_set(id, -1, -1, 11025);
    EXPECT_EQ(audio_voice_frequency(c->voice), 11025u);

    // A 16-bit stereo frame takes 4 bytes, so the 3-byte block below is refused.
    const i32 s16 = audio_play_ch(pcm8.data(), 400, 16, 0, 2, 22050, 127, 64, 0);
    EXPECT_EQ(audio_queue(s16, pcm8.data(), 3), 0);  // less than one frame
    EXPECT_EQ(audio_queue(s16, pcm8.data(), 400), 1);
    EXPECT_EQ(audio_queue(s16, pcm8.data(), 400), 0);  // one already waits
    EXPECT_EQ(audio_queued(s16), 1);
    audio_stop(s16);
    EXPECT_EQ(audio_queued(s16), 0);
    EXPECT_EQ(audio_frames(s16), -1);
    EXPECT_EQ(audio_queue(s16, pcm8.data(), 400), 0);
}

TEST_F(ChannelFixture, FinishedSampleIsReapedAndCounted) {
    const i32 id = audio_play_ch(pcm8.data(), 96, 8, 0, 1, 48000, 127, 64, 0);
    ASSERT_EQ(audio_queue(id, pcm8.data(), 96), 1);
    std::vector<i16> out(2 * 512);
    // The sample and its queued block are 96 frames each, so 512 frames play both to the end and
    // the channel is freed.
    audio_render(out.data(), 512);
    EXPECT_EQ(audio_frames(id), -1);
    EXPECT_EQ(audio_playing(id), 0);
    AudioDiagnostics d;
    audio_get_diagnostics(&d);
    EXPECT_EQ(d.streamed_ended, 1u);
    EXPECT_EQ(d.blocks_queued, 1u);
}

TEST_F(ChannelFixture, StoppedHostRefusesEverything) {
    audio_shutdown();
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(audio_playing(1), 0);
    // Starts the host again so that TearDown has a running one to shut down.
    audio_init(1);
}

}  // namespace
