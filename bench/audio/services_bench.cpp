// The synthesizer's real-time factor at full polyphony, and one digital service pass over 32
// playing sample slots.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/channels.h"
#include "audio/digital_slots.h"
#include "audio/frontend.h"
#include "audio/midi_output.h"
#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "audio/synth.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

// A clock that stands still, so no audio time passes by itself during a benchmark.
i64 frozen() {
    return 0;
}

// Seconds of audio per second of rendering: frames rendered / 48,000 over the elapsed time.
void BM_SynthFullPolyphony(benchmark::State& state) {
    audio_set_plain_clock(frozen);
    // Must precede mb_synth_start, which reads the mixer rate and takes a mixer channel.
    audio_init(1);
    if (!mb_synth_start("/usr/share/sounds/sf2/TimGM6mb.sf2")) {
        state.SkipWithError(mb_synth_error());
        return;
    }
    for (int ch = 0; ch < 16; ++ch) {
        // Channel 9, counted from 0, is General MIDI's drum channel. The other 15 hold 9 notes
        // each, 40 to 72 in steps of 4: 135 notes, more than the 128-voice limit.
        if (ch == 9) continue;
        const u8 program[2] = {static_cast<u8>(0xC0 + ch), static_cast<u8>(ch * 5)};
        mb_midi_send(program, 2);
        for (int n = 0; n < 9; ++n) {
            const u8 on[3] = {static_cast<u8>(0x90 + ch), static_cast<u8>(40 + n * 4), 100};
            mb_midi_send(on, 3);
        }
    }
    std::vector<float> out(2 * 1024);
    // Renders directly into a buffer of 1024 stereo frames, with no mixer in the timing.
    for (auto _ : state) mb_synth_render(out.data(), 1024);
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1024 / 48000, benchmark::Counter::kIsRate);
    mb_synth_stop();
    audio_shutdown();
}

void BM_DigitalServicePass(benchmark::State& state) {
    std::string error;
    dos32_reserve_memory(error);
    audio_set_plain_clock(frozen);
    audio_init(1);
    // No guest program runs here, so the guest stack pointer is set by hand before the guest call.
    g_esp = 0x90000;
    const u32 driver = 0x4E4F64;
    std::memset(dos32_mem(driver), 0, 64);
    wr32(driver + 0x10, 22050);
    const u32 args[4] = {driver, 0x178, 0x98000, 0x178};
    dos32_call(kSosDigiInitDriver, 4, args);
    mb_sos_bind_hooks();
    auto* s = reinterpret_cast<SosStartSample*>(dos32_mem(0x600000));
    std::memset(s, 0, sizeof *s);
    s->data = 0x610000;
    s->length = 0x10000;
    s->channel_mode = 2;
    s->volume = 0x7FFF;
    s->flags = 0x4100;
    s->loop_count = 0xFFFF;
    // The same start record, passed by its guest address, is started 32 times.
    for (int i = 0; i < 32; ++i) sosDIGIStartSample(0, 0, 0x600000, 0x178);
    // One pass ahead of the loop keeps first-pass work out of the timing.
    mb_sos_digital_service();
    for (auto _ : state) mb_sos_digital_service();
    audio_shutdown();
}

}  // namespace

BENCHMARK(BM_SynthFullPolyphony);
BENCHMARK(BM_DigitalServicePass);
