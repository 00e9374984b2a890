/*
 * Drives the pacer with invented clock readings and queue levels and checks the plan each tick
 * returns; nothing sleeps or plays. Time is in nanoseconds and moves on by one period per tick,
 * and the queue level is in bytes, mostly given in multiples of kPb. The first four ticks are a
 * warm-up, and after every 32 ticks the pacer judges the window just passed, so the loop lengths
 * below matter.
 */
#include "audio/pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u32 kPb = 512 * 8;  // one period at 48 kHz, stereo float

AudioPacer make() {
    AudioPacer p;
    audio_pacer_init(&p, 48000, 8);
    return p;
}

TEST(Pacer, PeriodChoice) {
    // In these cases the period is the smallest power of two that lasts at least 10 ms: 48000 Hz
    // needs 480 frames and gets 512, 32000 Hz needs 320 and also gets 512.
    const struct {
        u32 rate, frames;
    } cases[] = {{8000, 128},  {11025, 128}, {22050, 256}, {32000, 512},
                 {44100, 512}, {48000, 512}, {96000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(audio_pacer_period_frames(c.rate), c.frames) << c.rate;
    AudioPacer p = make();
    // 512 / 48000 s in nanoseconds, with the fraction cut off.
    EXPECT_EQ(p.period_length, 10666666);
}

TEST(Pacer, DefaultsForZero) {
    AudioPacer p;
    audio_pacer_init(&p, 0, 0);
    EXPECT_EQ(p.rate, 22050u);
    EXPECT_EQ(p.frame_bytes, 8u);
    EXPECT_EQ(p.period_frames, 256u);
}

TEST(Pacer, FirstStepFillsTwoPeriodsAndMixesOne) {
    AudioPacer p = make();
    const AudioPacerPlan plan = audio_pacer_tick(&p, 1000, 0);
    EXPECT_EQ(plan.clear, 0u);
    // Two periods of 512 frames, the queue target at the start.
    EXPECT_EQ(plan.silence_frames, 1024u);
    EXPECT_EQ(plan.mix_frames, 512u);
    EXPECT_EQ(plan.next_deadline, 1000 + p.period_length);
    EXPECT_EQ(p.underruns, 0u);
    // Warm-up steps never count underruns.
    for (int i = 1; i < 4; ++i) audio_pacer_tick(&p, 1000 + i * p.period_length, 0);
    EXPECT_EQ(p.underruns, 0u);
    // The fifth tick is the first after the warm-up, so its empty queue counts.
    audio_pacer_tick(&p, 1000 + 4 * p.period_length, 0);
    EXPECT_EQ(p.underruns, 1u);
}

TEST(Pacer, BacklogIsDropped) {
    AudioPacer p = make();
    audio_pacer_tick(&p, 0, 2 * kPb);
    const u32 queued = 13 * kPb + 1;
    const AudioPacerPlan plan = audio_pacer_tick(&p, p.period_length, queued);
    EXPECT_EQ(plan.clear, 1u);
    EXPECT_EQ(p.backlog_drops, 1u);
    // 53249 bytes / 8 = 6656 whole frames; the odd byte is not counted.
    EXPECT_EQ(p.dropped_frames, queued / 8);
    EXPECT_EQ(plan.silence_frames, 1024u);  // the target is filled again at once
    // The drop starts the warm-up again, and this tick has already used one step of it.
    EXPECT_EQ(p.warmup, 3u);
}

TEST(Pacer, UnderrunsRaiseTargetAndCalmLowersIt) {
    AudioPacer p = make();
    i64 t = 0;
    // Uses up the warm-up, so that each empty queue in the next loop counts as an underrun.
    for (int i = 0; i < 4; ++i) audio_pacer_tick(&p, t += p.period_length, 3 * kPb);
    for (int i = 0; i < 6; ++i) audio_pacer_tick(&p, t += p.period_length, 0);
    // Six underruns raise the target from 2 to 8. The seventh, below, leaves it there, so 8 is the
    // ceiling.
    EXPECT_EQ(p.queue_target, 8u);
    audio_pacer_tick(&p, t += p.period_length, 0);
    EXPECT_EQ(p.queue_target, 8u);
    EXPECT_EQ(p.peak_target, 8u);
    // Finish the window, then 160 calm windows lower the target by one.
    while (p.window_ticks != 0) audio_pacer_tick(&p, t += p.period_length, 8 * kPb);
    // Stops one tick short of 160 windows, to show that the target falls exactly at the end of the
    // last one.
    for (int i = 0; i < 160 * 32 - 1; ++i) audio_pacer_tick(&p, t += p.period_length, 8 * kPb);
    EXPECT_EQ(p.queue_target, 8u);
    audio_pacer_tick(&p, t += p.period_length, 8 * kPb);
    EXPECT_EQ(p.queue_target, 7u);
}

TEST(Pacer, TargetNeverBelowTwo) {
    AudioPacer p = make();
    i64 t = 0;
    // One window more than the 160 that would lower the target, yet it stays at 2.
    for (int i = 0; i < 161 * 32; ++i) audio_pacer_tick(&p, t += p.period_length, 3 * kPb);
    EXPECT_EQ(p.queue_target, 2u);
}

TEST(Pacer, StallRestartsScheduleFromNow) {
    AudioPacer p = make();
    audio_pacer_tick(&p, 0, 2 * kPb);
    // One nanosecond more than eight periods late. The schedule then starts from the present time,
    // so the missed periods are not made up in a burst.
    const i64 late = p.next_deadline + 8 * p.period_length + 1;
    const AudioPacerPlan plan = audio_pacer_tick(&p, late, 2 * kPb);
    EXPECT_EQ(p.producer_stalls, 1u);
    EXPECT_EQ(plan.next_deadline, late + p.period_length);
}

TEST(Pacer, WindowCorrectionFollowsQueueLevel) {
    // The target is 2 periods. A queue just above one period brings the deadlines forward, five
    // periods put them off, and three need no change.
    const struct {
        u32 queued;
        i64 sign;
    } cases[] = {{kPb + 100, -1}, {5 * kPb, +1}, {3 * kPb, 0}};
    for (const auto& c : cases) {
        AudioPacer p = make();
        i64 t = 0;
        AudioPacerPlan plan{};
        for (int i = 0; i < 32; ++i) plan = audio_pacer_tick(&p, t += p.period_length, c.queued);
        EXPECT_EQ(p.correction, c.sign * (p.period_length / 32)) << c.queued;
        EXPECT_EQ(plan.next_deadline, p.next_deadline);
        const i64 base = p.next_deadline;
        plan = audio_pacer_tick(&p, t += p.period_length, c.queued);
        // The correction is 10666666 / 32 = 333333 ns, and it shifts the deadlines from the window
        // after the one that was measured.
        EXPECT_EQ(plan.next_deadline, base + p.period_length + c.sign * (p.period_length / 32));
    }
}

TEST(Pacer, ReportBeforeFirstSteadyStep) {
    AudioPacer p = make();
    audio_pacer_tick(&p, 0, 0);
    char buf[320];
    audio_pacer_report(&p, buf, sizeof buf);
    const std::string s = buf;
    // Two periods are 1024 frames, which last 21.3 ms at 48 kHz.
    EXPECT_NE(s.find("queue target 2 periods (21.3 ms)"), std::string::npos) << s;
    EXPECT_NE(s.find("queued min 0.0 ms"), std::string::npos) << s;
    EXPECT_NE(s.find("1 wake-ups"), std::string::npos) << s;
}

}  // namespace
