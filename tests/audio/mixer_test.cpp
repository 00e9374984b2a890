/*
 * Checks the mixer's bookkeeping rather than its sound: which sizes and formats are refused, when
 * block memory is released, and what status, cursors, gains and stream rings report. Each test has
 * its own 48 kHz mixer, and calls audio_mixer_mix when a voice has to move forward. Sizes and
 * cursors of voices are in bytes, while mixing counts frames, so most numbers here convert between
 * the two.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A frame takes 2 bytes in both formats, one 16-bit sample or two of 8 bits, so an odd byte count
// is refused for either.
constexpr AudioFormat kMono16{48000, 1, 16};
constexpr AudioFormat kStereo8{22050, 2, 8};

struct MixerFixture : ::testing::Test {
    AudioMixer* m = audio_mixer_create(48000, nullptr);
    ~MixerFixture() override { audio_mixer_destroy(m); }
};

// Stands in for the owner's release function: ctx must point to an int, which goes up by one for
// each block given back.
void count_release(void* ctx) {
    ++*static_cast<int*>(ctx);
}

TEST_F(MixerFixture, VoiceSizesMustBeWholeFrames) {
    EXPECT_EQ(audio_voice_create(m, &kMono16, 3), nullptr);
    EXPECT_EQ(audio_voice_create(m, &kStereo8, 5), nullptr);
    EXPECT_EQ(audio_voice_create(m, &kMono16, 0), nullptr);
    const AudioFormat bad{0, 1, 16};
    EXPECT_EQ(audio_voice_create(m, &bad, 4), nullptr);
    // A refused voice leaves nothing behind in the mixer's count.
    EXPECT_EQ(audio_mixer_voice_count(m), 0);
    AudioVoice* v = audio_voice_create(m, &kStereo8, 6);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<u8*>(audio_voice_data(v))[0], 128);  // 8-bit silence
    EXPECT_EQ(audio_mixer_voice_count(m), 1);
    audio_voice_destroy(v);
    EXPECT_EQ(audio_mixer_voice_count(m), 0);
}

TEST_F(MixerFixture, QueueRefusalsLeaveMemoryWithCaller) {
    // 64 samples are the 128 bytes passed as size below.
    std::vector<i16> a(64), b(64), c(64);
    int released = 0;
    const AudioBlockSource sa{a.data(), count_release, &released};
    AudioVoice* v = audio_voice_attach(m, &kMono16, 128, &sa);
    ASSERT_NE(v, nullptr);
    const AudioBlockSource sb{b.data(), count_release, &released};
    const AudioBlockSource sc{c.data(), count_release, &released};
    EXPECT_EQ(audio_voice_queue(v, &sb, 3), 0);
    EXPECT_EQ(audio_voice_queue(v, &sb, 128), 1);
    EXPECT_EQ(audio_voice_queue(v, &sc, 128), 0);  // one block already waits
    EXPECT_EQ(audio_voice_queued(v), 1);
    EXPECT_EQ(released, 0);
    audio_voice_destroy(v);
    // The count is 2 and not 3: the refused block was never taken over, so its memory is still the
    // caller's to free.
    EXPECT_EQ(released, 2);  // the waiting block and the current one
}

TEST_F(MixerFixture, FinishedVoiceRefusesBlocksAndRestartsFromStart) {
    AudioVoice* v = audio_voice_create(m, &kMono16, 32);
    audio_voice_play(v, 0);
    float out[2 * 32];
    // 32 bytes are 16 frames, so the voice ends halfway through this pass.
    audio_mixer_mix(m, out, 32);
    EXPECT_EQ(audio_voice_finished(v), 1);
    EXPECT_EQ(audio_voice_status(v), 0);
    std::vector<i16> more(16);
    // The context is null, so count_release must not run here. A refused block is not released,
    // which keeps that true.
    const AudioBlockSource sm{more.data(), count_release, nullptr};
    EXPECT_EQ(audio_voice_queue(v, &sm, 32), 0);
    audio_voice_pause(v, 0);  // a finished voice ignores pause
    EXPECT_EQ(audio_voice_status(v), 0);
    audio_voice_play(v, 0);
    // Starts at 1 so that the 0 expected below has to be written by the call.
    u32 play = 1;
    audio_voice_positions(v, &play, nullptr);
    EXPECT_EQ(play, 0u);
    audio_voice_destroy(v);
}

TEST_F(MixerFixture, StopThenPlayResumes) {
    AudioVoice* v = audio_voice_create(m, &kMono16, 2000);
    audio_voice_play(v, 0);
    float out[2 * 100];
    audio_mixer_mix(m, out, 100);
    audio_voice_stop(v);
    // The voice is stopped, so this pass must not move it: the cursor stays at 100 frames * 2
    // bytes = 200.
    audio_mixer_mix(m, out, 100);
    u32 play = 0, write = 0;
    audio_voice_positions(v, &play, &write);
    EXPECT_EQ(play, 200u);
    EXPECT_EQ(write, play);  // not playing: the write cursor is the play cursor
    audio_voice_play(v, 0);
    audio_voice_positions(v, &play, &write);
    EXPECT_EQ(write, (480u + 100u) * 2u);  // 10 ms ahead
    audio_voice_destroy(v);
}

TEST_F(MixerFixture, StatusReflectsLoops) {
    AudioVoice* v = audio_voice_create(m, &kMono16, 64);
    // The status is 1 for a voice that plays once and 5 for one that loops; a finite count reads
    // the same as an endless one.
    const struct {
        i32 loops;
        int status;
    } cases[] = {{-1, 5}, {3, 5}, {0, 1}};
    for (const auto& c : cases) {
        audio_voice_play_loops(v, c.loops);
        EXPECT_EQ(audio_voice_status(v), c.status) << c.loops;
    }
    audio_voice_stop(v);
    EXPECT_EQ(audio_voice_status(v), 0);
    audio_voice_destroy(v);
}

TEST_F(MixerFixture, SetPositionAndLock) {
    const AudioFormat f{48000, 2, 16};
    AudioVoice* v = audio_voice_create(m, &f, 256);
    // Valid offsets end at 255, so the size itself is already outside.
    EXPECT_EQ(audio_voice_set_position(v, 256), 0);
    EXPECT_EQ(audio_voice_set_position(v, 10), 1);
    u32 play = 0;
    audio_voice_positions(v, &play, nullptr);
    // A frame is 4 bytes here, so 10 becomes 8.
    EXPECT_EQ(play, 8u);  // rounded down to the frame
    void *a, *b;
    u32 la, lb;
    ASSERT_EQ(audio_voice_lock(v, 0, 256, &a, &la, &b, &lb), 1);
    EXPECT_EQ(a, audio_voice_data(v));
    EXPECT_EQ(la, 256u);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(lb, 0u);
    // The range runs past the end of the block and comes back in two pieces: 256 - 100 = 156 bytes
    // up to the end, and the other 44 from the start.
    ASSERT_EQ(audio_voice_lock(v, 100, 200, &a, &la, &b, &lb), 1);
    EXPECT_EQ(a, static_cast<u8*>(audio_voice_data(v)) + 100);
    EXPECT_EQ(la, 156u);
    EXPECT_EQ(b, audio_voice_data(v));
    EXPECT_EQ(lb, 44u);
    EXPECT_EQ(audio_voice_lock(v, 256, 1, &a, &la, &b, &lb), 0);
    audio_voice_destroy(v);
}

TEST_F(MixerFixture, NegativeGains) {
    // The gains of mixer, stream and generator are raised to 0 when negative.
    audio_mixer_set_master_gain(m, -1.0f);
    EXPECT_EQ(m->master_gain, 0.0f);
    AudioStream* s = audio_stream_open(m, &kMono16, 10);
    audio_stream_set_gain(s, -2.0f);
    EXPECT_EQ(s->gain, 0.0f);
    AudioGenerator* g = audio_generator_add(
        m, [](float*, i32, void*) {}, nullptr, -3.0f);
    EXPECT_EQ(g->gain, 0.0f);
    AudioVoice* v = audio_voice_create(m, &kMono16, 2);
    audio_voice_set_gain(v, -0.5f);
    EXPECT_EQ(v->gain, -0.5f);  // voice gains are stored unchanged
    audio_voice_destroy(v);
    audio_generator_remove(g);
    audio_stream_close(s);
}

TEST_F(MixerFixture, StreamRingCapacityAndPush) {
    EXPECT_EQ(audio_stream_open(m, &kMono16, 0), nullptr);
    const AudioFormat slow{100, 1, 16};
    AudioStream* tiny = audio_stream_open(m, &slow, 1);  // under one frame: a one-frame ring
    ASSERT_NE(tiny, nullptr);
    // 1 ms at 100 Hz is a tenth of a frame. The ring still gets one whole frame of 2 bytes, since
    // an empty ring could never take data.
    EXPECT_EQ(tiny->capacity, 2u);
    audio_stream_close(tiny);

    AudioStream* s = audio_stream_open(m, &kMono16, 1);  // 48 frames, 96 bytes
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(audio_mixer_stream_count(m), 1);
    std::vector<u8> data(200, 0);
    EXPECT_EQ(audio_stream_push(s, data.data(), 61), 60u);  // whole frames only
    // Only 96 - 60 = 36 bytes are free. The push takes what fits and returns that amount, so the
    // caller must offer the rest again.
    EXPECT_EQ(audio_stream_push(s, data.data(), 200), 36u);
    EXPECT_EQ(audio_stream_push(s, data.data(), 2), 0u);  // full
    audio_stream_close(s);
    EXPECT_EQ(audio_mixer_stream_count(m), 0);
}

TEST_F(MixerFixture, DuplicateSharesBlock) {
    std::vector<i16> pcm(8, 0);
    int released = 0;
    const AudioBlockSource s{pcm.data(), count_release, &released};
    AudioVoice* v = audio_voice_attach(m, &kMono16, 16, &s);
    audio_voice_set_frequency(v, 24000);
    // The copy plays from the same memory and takes over the frequency set before. Both voices
    // hold the block, so it is released with the last of them, here the copy and not the voice
    // that brought it in.
    AudioVoice* d = audio_voice_duplicate(m, v);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(audio_voice_data(d), pcm.data());
    EXPECT_EQ(audio_voice_frequency(d), 24000u);
    audio_voice_destroy(v);
    EXPECT_EQ(released, 0);
    audio_voice_destroy(d);
    EXPECT_EQ(released, 1);
}

}  // namespace
