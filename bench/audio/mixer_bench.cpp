// Mixer cost per 512-frame period with 32 playing voices, resampled by the windowed sinc
// (22,050 Hz sources) or linearly (50,000 Hz sources). One period lasts 10.67 ms at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"

namespace {

void mix_32_voices(benchmark::State& state, u32 rate) {
    AudioMixer* m = audio_mixer_create(48000, nullptr);
    std::vector<i16> pcm(rate * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<i16>(8000 * std::sin(static_cast<double>(i) * 0.05));
    const AudioFormat f{rate, 1, 16};
    const AudioBlockSource src{pcm.data(), [](void*) {}, nullptr};
    for (int v = 0; v < 32; ++v) {
        AudioVoice* voice = audio_voice_attach(m, &f, static_cast<u32>(pcm.size() * 2), &src);
        audio_voice_set_gain(voice, 1.0f / 32);
        audio_voice_play(voice, 1);
    }
    std::vector<float> out(2 * 512);
    for (auto _ : state) {
        audio_mixer_mix(m, out.data(), 512);
        benchmark::DoNotOptimize(out.data());
    }
    audio_mixer_destroy(m);
}

void BM_Mix32VoicesSinc(benchmark::State& state) {
    mix_32_voices(state, 22050);
}
void BM_Mix32VoicesLinear(benchmark::State& state) {
    mix_32_voices(state, 50000);
}

}  // namespace

BENCHMARK(BM_Mix32VoicesSinc);
BENCHMARK(BM_Mix32VoicesLinear);
