// Decode throughput of the asset decoders, against a plain copy of the same output size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/system/lzss_codec.h"
#include "game/system/sample_codec.h"

namespace {
using Bytes = std::vector<u8>;
constexpr std::size_t kOutput = 4 << 20;

// A well-formed stream of about kOutput bytes of output; match_share in [0, 1] is the
// probability of a match item.
Bytes make_stream(double match_share, std::size_t* out_size) {
    // The fixed seed gives the same stream on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coin(0, 1);
    Bytes s;
    std::size_t out = 0;
    while (out < kOutput) {
        // The flag byte is reserved before its 8 items are known, then gets bit k set when item k
        // is a match.
        const std::size_t flag_at = s.size();
        s.push_back(0);
        for (int k = 0; k < 8; ++k) {
            if (out >= 64 && coin(rng) < match_share) {
                // The first 64 bytes are literals, and a distance stays within the output so far
                // and its 12-bit limit. Length code 5 with distance 100 gives w = 0x645, stored as
                // 45 06, for 5 + 3 = 8 output bytes.
                const u32 len = rng() % 16, dist = 1 + rng() % (out < 4095 ? out : 4095);
                const u32 w = len | dist << 4;
                s.push_back(static_cast<u8>(w)), s.push_back(static_cast<u8>(w >> 8));
                s[flag_at] |= static_cast<u8>(1 << k);
                out += len + 3;
            } else {
                s.push_back(static_cast<u8>(rng()));
                ++out;
            }
        }
    }
    *out_size = out;
    // The last group is completed even past kOutput, so the caller sizes its buffer from out_size.
    return s;
}

// The stream is built before the timed loop; throughput counts decoded bytes, not packed ones.
void run_lzss(benchmark::State& state, double share) {
    std::size_t out_size = 0;
    const Bytes in = make_stream(share, &out_size);
    Bytes out(out_size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sys::lzss_decode(in.data(), in.size(), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out_size));
}

void BM_LzssLiterals(benchmark::State& s) {
    run_lzss(s, 0.0);
}
void BM_LzssMatches(benchmark::State& s) {
    run_lzss(s, 0.95);
}
void BM_LzssMixed(benchmark::State& s) {
    run_lzss(s, 0.5);
}

void BM_MemcpyOutputSize(benchmark::State& state) {
    Bytes in(kOutput, 1), out(kOutput);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutput));
}

// 262,144 samples: width code 6 blocks with random residuals.
void BM_SampleDecode262144(benchmark::State& state) {
    constexpr u32 count = 262144;
    std::mt19937 rng(3);
    Bytes in;
    u64 acc = 0;
    u32 bits = 0;
    // Packs the low w bits of v, highest bit first, and emits whole bytes; v must fit in w bits.
    // After (1, 1) and (6, 4), a residual of 63 makes 10110111111: byte 0xB7 goes out and three
    // bits wait.
    auto put = [&](u32 v, u32 w) {
        acc = acc << w | v, bits += w;
        while (bits >= 8) in.push_back(static_cast<u8>(acc >> (bits - 8))), bits -= 8;
    };
    for (u32 b = 0; b < count / 8; ++b) {
        // A block takes 1 + 4 + 8 x 6 = 53 bits for 8 samples.
        put(1, 1), put(6, 4);
        for (int k = 0; k < 8; ++k) put(rng() & 63, 6);
    }
    // The 32,768 blocks fill exactly 217,088 bytes, so this appends one whole zero byte.
    put(0, 8);
    Bytes out(count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sys::sample_decode_buffer(in.data(), in.size(), out.data(), count));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

BENCHMARK(BM_LzssLiterals);
BENCHMARK(BM_LzssMatches);
BENCHMARK(BM_LzssMixed);
BENCHMARK(BM_MemcpyOutputSize);
BENCHMARK(BM_SampleDecode262144)->Unit(benchmark::kMicrosecond);

}  // namespace
