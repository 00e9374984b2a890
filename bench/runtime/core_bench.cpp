// Hot paths of the runtime core: the poll step when nothing is due, the dispatch-table search,
// and the lazy-flag evaluators.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/dispatch.h"
#include "runtime/flags.h"
#include "runtime/guest_time.h"

namespace {

void nop() {}

void BM_IdlePoll(benchmark::State& state) {
    dos32_virtual_clock = 0;
    // Starts the clock from now, so the time spent before this benchmark does not count as
    // elapsed.
    last_real = dos32_monotonic();
    bios_next = pit_next = 1e18;  // nothing falls due
    for (auto _ : state) dos32_poll();
}
BENCHMARK(BM_IdlePoll);

void BM_Lookup10k(benchmark::State& state) {
    std::vector<recomp_dispatch_entry> table;
    // Entries are added in ascending address order, 20 bytes apart, and share one empty routine
    // because only the search is timed.
    for (u32 i = 0; i < 10000; ++i) table.push_back({0x400000 + i * 20, nop});
    recomp_select_dispatch(table.data(), static_cast<u32>(table.size()));
    u32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(recomp_lookup(0x400000 + (i % 10000) * 20));
        // 7919 shares no factor with 10,000, so the lookups jump about the table (0, 7919, 5838,
        // ...) instead of walking it in order.
        i += 7919;
    }
}
BENCHMARK(BM_Lookup10k);

void BM_Cond(benchmark::State& state) {
    u32 a = 1, b = 2, acc = 0;
    for (auto _ : state) {
        // Hides the operands' values from the optimiser, which could otherwise work out the
        // conditions in advance.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        for (u32 cc = 0; cc < 12; ++cc) acc += recomp_cond(1, a, b, cc);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_Cond);

void BM_Eflags(benchmark::State& state) {
    // 0x7F000000 + 0x01000000 is 0x80000000, a sum that overflows as a signed number.
    u32 a = 0x7Fu << 24, b = 1u << 24;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(recomp_eflags(0x1802, a, b, 0));
    }
}
BENCHMARK(BM_Eflags);

}  // namespace
