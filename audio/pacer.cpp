/*
 * Works in whole periods: a rate fixes the period's frames and nanoseconds, and the tick measures
 * the queue against multiples of that period. Each tick first settles the deadline to count from,
 * then drops an excessive backlog, then tops up a short queue with silence, and last judges the
 * timing once per window. The counters it gathers in AudioPacer feed the text report.
 * audio_pacer_init must run before the first tick, since the tick relies on a nonzero rate and a
 * queue target of at least 2.
 */
#include "audio/pacer.h"

#include <cstdio>

namespace {
constexpr u32 kBacklogPeriods = 13;
constexpr u32 kStallPeriods = 8;
constexpr u32 kWindowTicks = 32;
constexpr u32 kCalmWindows = 160;
constexpr u32 kWarmupTicks = 4;

void set_period(AudioPacer* p, u32 rate) {
    p->rate = rate;
    p->period_frames = audio_pacer_period_frames(rate);
    p->period_length = static_cast<i64>(p->period_frames) * 1000000000LL / rate;
}
}  // namespace

// Aims at 11.6 ms and picks the power of two from 64 to 4096 whose ratio to that is closest to 1.
// At 22050 Hz t is 255.78, so the result is 256; on a tie the smaller size stays.
u32 audio_pacer_period_frames(u32 rate) {
    const double t = static_cast<double>(rate) * 116 / 10000;
    u32 best = 64;
    double best_distance = -1.0;
    for (u32 p = 64; p <= 4096; p *= 2) {
        const double d = t < p ? p / t : t / p;
        if (best_distance < 0.0 || d < best_distance) {
            best = p;
            best_distance = d;
        }
    }
    return best;
}

void audio_pacer_init(AudioPacer* pacer, u32 rate, u32 frame_bytes) {
    *pacer = AudioPacer{};
    pacer->frame_bytes = frame_bytes ? frame_bytes : 8;
    pacer->queue_target = 2;
    pacer->peak_target = 2;
    // Highest u32 as "nothing measured yet", so the first reading after warm-up replaces it; the
    // report shows it as 0.
    pacer->queued_minimum = 0xFFFFFFFFu;
    set_period(pacer, rate ? rate : 22050);
}

void audio_pacer_set_rate(AudioPacer* pacer, u32 rate) {
    if (rate == 0) return;
    set_period(pacer, rate);
    // Makes the next tick start a new timeline with a fresh warm-up, because the old deadline was
    // counted in the old period length. The queue target and totals carry over.
    pacer->started = 0;
    pacer->correction = 0;
    pacer->window_ticks = 0;
    pacer->window_underruns = 0;
}

u32 audio_pacer_queue_limit_bytes(const AudioPacer* pacer) {
    return pacer->period_frames * pacer->frame_bytes * kBacklogPeriods;
}

double audio_pacer_bytes_to_ms(const AudioPacer* pacer, double bytes) {
    return bytes * 1000.0 / (static_cast<double>(pacer->frame_bytes) * pacer->rate);
}

AudioPacerPlan audio_pacer_tick(AudioPacer* p, i64 now, u32 queued) {
    AudioPacerPlan plan{};
    const u32 pb = p->frame_bytes * p->period_frames;
    i64 base;
    if (p->started) {
        const i64 gap = now - p->last_wakeup;
        if (gap > p->longest_gap) p->longest_gap = gap;
        base = p->next_deadline;
        // More than 8 periods late, the missed periods are abandoned and the timeline restarts at
        // now; otherwise the producer would wake repeatedly to catch up.
        if (now > base + static_cast<i64>(kStallPeriods) * p->period_length) {
            p->next_deadline = now;
            p->correction = 0;
            p->window_ticks = 0;
            ++p->producer_stalls;
            base = now;
        }
    } else {
        p->started = 1;
        p->next_deadline = now;
        p->warmup = kWarmupTicks;
        base = now;
    }
    p->last_wakeup = now;
    ++p->wakeups;

    if (queued > kBacklogPeriods * pb) {
        plan.clear = 1;
        ++p->backlog_drops;
        p->dropped_frames += queued / p->frame_bytes;
        // Dropping the backlog empties the queue on purpose, so the warm-up keeps the next few
        // ticks from counting as underruns and raising the target.
        p->warmup = kWarmupTicks;
        p->window_ticks = 0;
        queued = 0;
    } else if (queued > p->queued_maximum) {
        p->queued_maximum = queued;
    }

    bool top_up = false;
    if (p->warmup > 0) {
        top_up = queued < pb;
    } else {
        if (queued < p->queued_minimum) p->queued_minimum = queued;
        if (queued < pb) {
            ++p->underruns;
            ++p->window_underruns;
            if (p->queue_target <= 7) ++p->queue_target;
            if (p->queue_target > p->peak_target) p->peak_target = p->queue_target;
            p->calm_windows = 0;
            top_up = true;
        }
    }
    // Computed after the target may have risen: an empty queue at target 2 goes to 3 and gets
    // three periods of silence at once. The subtraction below can't wrap, as a top-up implies less
    // than one period queued.
    const u32 want = p->queue_target * pb;
    u32 level = queued;
    if (top_up) {
        plan.silence_frames = (want - queued) / p->frame_bytes;
        p->silence_frames += plan.silence_frames;
        level = want;
    }
    if (p->warmup > 0) --p->warmup;

    if (p->window_ticks == 0 || level < p->window_minimum) p->window_minimum = level;
    if (++p->window_ticks == kWindowTicks) {
        // The window's lowest level shows the lasting surplus or shortage. Too much queued
        // lengthens each period by 1/32, too little shortens it, and the two-period band between
        // leaves the pace alone.
        if (p->window_minimum > want + 2 * pb)
            p->correction = p->period_length / 32;
        else if (p->window_minimum < want)
            p->correction = -(p->period_length / 32);
        else
            p->correction = 0;
        if (p->window_underruns) {
            // An underrun restarts the calm count; 160 clean windows of 32 ticks, about 59 s at
            // 22050 Hz, lower the target by one, down to 2.
            p->calm_windows = 0;
        } else if (++p->calm_windows == kCalmWindows) {
            if (p->queue_target >= 3) --p->queue_target;
            p->calm_windows = 0;
        }
        p->window_ticks = 0;
        p->window_underruns = 0;
    }

    plan.mix_frames = p->period_frames;
    p->mixed_frames += p->period_frames;
    // Counted from the previous deadline, not from now, so small wake-up delays don't add up.
    p->next_deadline = base + p->period_length + p->correction;
    plan.next_deadline = p->next_deadline;
    return plan;
}

void audio_pacer_report(const AudioPacer* p, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const double pb = static_cast<double>(p->period_frames) * p->frame_bytes;
    const double qmin =
        p->queued_minimum == 0xFFFFFFFFu ? 0.0 : audio_pacer_bytes_to_ms(p, p->queued_minimum);
    std::snprintf(buffer, size,
                  "queue target %u periods (%.1f ms), peak target %u, queued min %.1f ms max "
                  "%.1f ms, underruns %lu, backlog drops %lu (%.0f ms), producer stalls %lu, "
                  "longest wake-up gap %.1f ms, %lu wake-ups",
                  p->queue_target, audio_pacer_bytes_to_ms(p, p->queue_target * pb), p->peak_target,
                  qmin, audio_pacer_bytes_to_ms(p, p->queued_maximum),
                  static_cast<unsigned long>(p->underruns),
                  static_cast<unsigned long>(p->backlog_drops),
                  static_cast<double>(p->dropped_frames) * 1000.0 / p->rate,
                  static_cast<unsigned long>(p->producer_stalls), p->longest_gap / 1000000.0,
                  static_cast<unsigned long>(p->wakeups));
}
