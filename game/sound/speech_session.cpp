// Streaming a spoken line: its audio is read from the open VOICES file in 4 KiB blocks through
// eight ring buffers (and its last bytes, the overlap, into a tail buffer), translated through
// the level tables and played as one continuous sample of the sound library, whose completion
// callbacks install each next block. Meanwhile the per-tick routine turns the caption pages,
// moves the speakers and reads the keys.
#include "game/sound/speech_session.h"

#include <algorithm>

#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;
using sys::ext::call_at;

constexpr u32 kPitRate = 1193180;
constexpr u32 kBytesPerSecond = 44100;
// PIT ticks of read budget per byte read: 3,054/256 ticks, so reading runs at most about 2.27
// times as fast as the line plays.
constexpr u32 kBudgetPerByte = 3054;

SosStartSample* start_at(u32 start) {
    return mb::guest::GuestPtr<SosStartSample>(start).operator->();
}

u32 start_length(u32 start) {
    return start_at(start)->length;
}

void start_set(u32 start, u32 length, u32 callback) {
    SosStartSample* s = start_at(start);
    s->length = length;
    s->callback = callback;
    s->callback_sel = kFlatCodeSelector;
}

// Every field 0 but the data, channel mode (two interleaved channels), sample id, completion
// callback and start flags: no volume, pan, pitch or loop, so the sample plays once at full
// volume at the driver's rate.
void start_structure_init(u32 start, u32 data, u32 length, u16 sample_id, u32 callback) {
    SosStartSample* s = start_at(start);
    *s = SosStartSample{};
    s->data = data;
    s->data_sel = data ? kFlatDataSelector : 0;
    s->length = length;
    s->channel_mode = 3;
    s->sample_id = sample_id;
    s->callback = callback;
    s->callback_sel = kFlatCodeSelector;
    s->flags = 0x10;
}

void start_data_set(u32 start, u32 data) {
    start_at(start)->data = data;
    start_at(start)->data_sel = kFlatDataSelector;
}

u32 sample_start(u32 start) {
    return static_cast<u32>(call_at<Watcom, i32>(kSosDigiStartSample, speech_driver_handle.get(),
                                                 0u, start, static_cast<u32>(kFlatDataSelector)));
}

void sample_continue(u32 start) {
    call_at<Watcom, u32>(kSosDigiContinueSample, speech_driver_handle.get(),
                         speech_sample_handle.get(), start, static_cast<u32>(kFlatDataSelector));
}

void sample_stop() {
    call_at<Watcom, u32>(kSosDigiStopSample, speech_driver_handle.get(),
                         speech_sample_handle.get());
}

// Not 0 once the line's sample has ended or was stopped, and also for a handle the library
// never gave (a start that found all records busy): there is no sample to wait for then.
bool sample_ended() {
    return sos_digi_sample_done_entry(speech_driver_handle, speech_sample_handle) != 0;
}

void counter_add(Global<u32> word, i32 delta) {
    word = static_cast<u32>(static_cast<i32>(word.get()) + delta);
}

// PIT ticks a line may take before the session stops waiting for its sample: its length, a
// quarter more for restarts and a slow output, and a fixed margin.
u32 overdue_ticks(u32 length) {
    const u64 ticks = static_cast<u64>(length) * kPitRate / kBytesPerSecond;
    return static_cast<u32>(
        std::min<u64>(ticks + ticks / 4 + kSpeechOverdueMarginTicks, 0x7FFFFFFF));
}

// Signed, so that a clock read that lags the start by a tick never reads as a long wait.
bool overdue(u32 began, u32 limit) {
    return static_cast<i32>(timer_pit2_ticks() - began) >= static_cast<i32>(limit);
}

void caption_pause_wait() {
    if (!speech_caption_pause) return;
    while (!speech_tick() && !speech_pages_done) dos32_idle(0.001);
}
}  // namespace

void speech_start_structures_init() {
    FuncScope f(kSpeechStartStructuresInitVa);
    for (u32 i = 0; i < kSpeechRingSlots; ++i)
        start_structure_init(speech_ring_start(i), 0, 0, kRingSampleId, kSpeechBlockDoneVa);
    for (u32 i = 0; i < kSpeechTailSlots; ++i)
        start_structure_init(speech_tail_start(i), kSpeechTailBuffers + i * kSpeechBlockBytes,
                             kSpeechBlockBytes, kTailSampleId, kSpeechTailBlockDoneVa);
}

void speech_block_read(u32 destination, i32 n) {
    FuncScope f(kSpeechBlockReadVa);
    if (n <= 0) return;
    file_read_retry(destination, static_cast<u32>(n), 1, voices_handle);
    speech_block_translate(destination, n);
}

void speech_block_done(u32, u32 action, u32) {
    FuncScope f(kSpeechBlockDoneVa);
    if (action != 0 || static_cast<i32>(speech_ring_unqueued.get()) <= 0 ||
        static_cast<i32>(speech_ring_ready.get()) <= 0)
        return;
    speech_play_slot = (speech_play_slot + 1) % kSpeechRingSlots;
    const u32 start = speech_ring_start(speech_play_slot);
    sample_continue(start);
    counter_add(speech_ring_unqueued, -static_cast<i32>(start_length(start)));
    counter_add(speech_ring_ready, -1);
}

void speech_tail_block_done(u32, u32 action, u32) {
    FuncScope f(kSpeechTailBlockDoneVa);
    if (action != 0 || static_cast<i32>(speech_tail_unqueued.get()) <= 0 ||
        static_cast<i32>(speech_tail_ready.get()) <= 0)
        return;
    counter_add(speech_tail_play, 1);
    const i32 slot = static_cast<i32>(speech_tail_play.get());
    if (slot >= static_cast<i32>(kSpeechTailSlots)) return;
    const u32 start = speech_tail_start(static_cast<u32>(slot));
    sample_continue(start);
    counter_add(speech_tail_unqueued, -static_cast<i32>(start_length(start)));
    counter_add(speech_tail_ready, -1);
}

// A line without audio bytes has nothing to start: it goes straight to the wait of a paused
// caption. A start that finds all 32 sample records busy leaves a handle the library never
// gave; the session counts that as a sample that has ended (each later block is tried as a new
// start) so the line moves on without sound instead of waiting for callbacks that never come.
// A sample that no digital service pass ever moves on (a driver that is not served) would make
// the line endless: past its length with a margin the session stops the sample and returns.
void speech_session_body() {
    FuncScope f(kSpeechSessionVa);
    if (!digital_sound_flag) return;
    speech_caption_pause = 0;
    const u32 buffers = speech_buffers;
    for (u32 i = 0; i < kSpeechRingSlots; ++i)
        start_data_set(speech_ring_start(i), buffers + i * kSpeechBlockBytes);
    const i32 length = static_cast<i32>(speech_audio_length.get());
    i32 tail = std::min({static_cast<i32>(speech_overlap.get()), static_cast<i32>(kSpeechTailBytes),
                         length - 8192});
    if (tail < 0) tail = 0;
    // The tail is translated on its own, pair by pair from its first byte: it must begin on a
    // pair, or its channels would go through each other's table (and be swapped back wrongly
    // with reversed stereo) and the ring's last byte would stay untranslated.
    if (tail > 0 && ((length - tail) & 1)) tail -= 1;
    i32 ring_left = length > 0 ? length - tail : 0;  // ring bytes still to read
    i32 tail_left = tail;                            // tail bytes still to read
    speech_ring_unqueued = static_cast<u32>(ring_left);
    speech_tail_unqueued = static_cast<u32>(tail);

    speech_last_step = 0xFFFFFFFF;
    speech_step(0);
    speech_last_step = 0xFFFFFFFF;
    speech_step(0);
    speech_tables_build(speech_level_left, speech_level_right);

    i32 w = -1;  // ring slot written last
    i32 v = -1;  // tail slot written last
    speech_ring_ready = 0;
    if (length <= 0) {
        speech_tail_ready = 0;
        caption_pause_wait();
        return;
    }
    auto read_ring_block = [&] {
        w = (w + 1) % static_cast<i32>(kSpeechRingSlots);
        const u32 start = speech_ring_start(static_cast<u32>(w));
        const i32 n = std::min(ring_left, static_cast<i32>(kSpeechBlockBytes));
        speech_block_read(start_at(start)->data, n);
        ring_left -= n;
        start_set(start, static_cast<u32>(n),
                  ring_left > 0 ? kSpeechBlockDoneVa : kSpeechTailBlockDoneVa);
        return n;
    };
    for (int k = 0; k < 4 && ring_left > 0; ++k) {
        read_ring_block();
        counter_add(speech_ring_ready, 1);
    }

    speech_start_ticks = timer_pit2_ticks();
    const u32 began = speech_start_ticks;
    const u32 limit = overdue_ticks(static_cast<u32>(length));
    u32 budget = 0;
    recomp_cli();
    speech_play_slot = 0;
    speech_tail_play = 0xFFFFFFFF;
    speech_sample_handle = sample_start(speech_ring_start(0));
    counter_add(speech_ring_unqueued, -static_cast<i32>(start_length(speech_ring_start(0))));
    counter_add(speech_ring_ready, -1);
    speech_tail_ready = 0;
    recomp_sti();

    auto elapsed = [&] { return static_cast<i32>(timer_pit2_ticks() - began - budget); };
    bool done = false;
    while (!done) {
        i32 t = elapsed();
        while (ring_left > 0 && t > 0 &&
               static_cast<u32>(w + 2) % kSpeechRingSlots != speech_play_slot) {
            const i32 n = read_ring_block();
            budget += static_cast<u32>(n) * kBudgetPerByte / 256;
            recomp_cli();
            counter_add(speech_ring_ready, 1);
            recomp_sti();
            t = elapsed();
        }
        if (ring_left == 0) {
            while (tail_left > 0 && t > 0 && v + 1 < static_cast<i32>(kSpeechTailSlots)) {
                ++v;
                const u32 start = speech_tail_start(static_cast<u32>(v));
                const i32 n = std::min(tail_left, static_cast<i32>(kSpeechBlockBytes));
                speech_block_read(start_at(start)->data, n);
                start_at(start)->length = static_cast<u32>(n);
                tail_left -= n;
                budget += static_cast<u32>(n) * kBudgetPerByte / 256;
                recomp_cli();
                counter_add(speech_tail_ready, 1);
                recomp_sti();
                t = elapsed();
            }
        }
        if (speech_tail_unqueued != 0 && speech_ring_unqueued == 0 && tail_left == 0) {
            recomp_cli();
            const i32 next = static_cast<i32>(speech_tail_play.get()) + 1;
            if (next >= 0 && next < static_cast<i32>(kSpeechTailSlots)) {
                start_at(speech_tail_start(static_cast<u32>(next)))->length = speech_tail_unqueued;
                speech_tail_ready = 1;
            }
            recomp_sti();
        }
        if (sample_ended() && speech_ring_ready + speech_tail_ready > 0) {
            recomp_cli();
            if (speech_ring_ready > 0) {
                speech_play_slot = (speech_play_slot + 1) % kSpeechRingSlots;
                const u32 start = speech_ring_start(speech_play_slot);
                speech_sample_handle = sample_start(start);
                counter_add(speech_ring_unqueued, -static_cast<i32>(start_length(start)));
                counter_add(speech_ring_ready, -1);
            } else {
                counter_add(speech_tail_play, 1);
                const i32 slot = static_cast<i32>(speech_tail_play.get());
                if (slot >= 0 && slot < static_cast<i32>(kSpeechTailSlots)) {
                    const u32 start = speech_tail_start(static_cast<u32>(slot));
                    speech_sample_handle = sample_start(start);
                    counter_add(speech_tail_unqueued, -static_cast<i32>(start_length(start)));
                }
                counter_add(speech_tail_ready, -1);
            }
            recomp_sti();
        }
        const i32 ahead = (static_cast<i32>(speech_ring_unqueued.get()) - ring_left) +
                          (static_cast<i32>(speech_tail_unqueued.get()) - tail_left);
        if (ahead > static_cast<i32>(speech_feed_margin.get()) || ring_left + tail_left == 0) {
            if (speech_tick()) {
                speech_tail_ready = 0;
                done = true;
            }
        }
        // Nothing left to hand over ends the streaming only once everything is read: a
        // library that took the last ready block before the next was read (or before the tail
        // was) runs dry and gets that block as a new start above, instead of the line being
        // cut there.
        if (speech_ring_ready == 0 && speech_tail_ready == 0 && ring_left + tail_left == 0)
            done = true;
        if (!done && overdue(began, limit)) {
            sample_stop();
            done = true;
        }
        if (!done) dos32_idle(0.001);
    }

    for (;;) {
        if (tail == 0 ? sample_ended() : (speech_tail_ready == 0 || sample_ended())) break;
        if (speech_tick()) break;
        if (overdue(began, limit)) {
            sample_stop();
            break;
        }
        dos32_idle(0.001);
    }
    caption_pause_wait();
}

MB_GUEST_HOOKED(kSpeechSessionVa, speech_session, speech_session_body, Watcom)

void speech_session() {
    speech_session_through();
}

MB_GUEST_ROUTINE(kSpeechStartStructuresInitVa, speech_start_structures_init, Watcom);
MB_GUEST_ROUTINE(kSpeechBlockReadVa, speech_block_read, Watcom);
MB_GUEST_ROUTINE(kSpeechBlockDoneVa, speech_block_done, mb::guest::FarStackCaller);
MB_GUEST_ROUTINE(kSpeechTailBlockDoneVa, speech_tail_block_done, mb::guest::FarStackCaller);

}  // namespace sound
