// Hot paths of the emulated PC hardware: the screen read-out of mode 13h and of the largest VESA
// modes, the mode-X flush, and a guest spinning on the retrace status port.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"
#include "runtime/screen_readout.h"
#include "runtime/vga.h"

namespace {

// Guest memory and video memory as a run sets them up, filled with a pattern.
void machine(unsigned mode) {
    if (!g_mem_base) {
        std::string error;
        if (!dos32_reserve_memory(error)) std::abort();
        dos32_alloc_vga();
    }
    set_mode(mode, 1);
    for (u32 i = 0; i < 256; ++i) dac[i][0] = i & 63, dac[i][1] = (i >> 2) & 63, dac[i][2] = 7;
    for (u32 i = 0; i < kVgaWindowSize; ++i) wr8(kVgaWindow + i, static_cast<u8>(i * 7));
    for (u32 i = 0; i < kFrameBufferSize; ++i) wr8(kFrameBufferBase + i, static_cast<u8>(i * 13));
}

void frame_bench(benchmark::State& state) {
    std::vector<u32> out(2048 * 2048);
    int w = 0, h = 0;
    for (auto _ : state) {
        dos32_frame(out.data(), 2048, 2048, &w, &h);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}

void BM_FrameMode13(benchmark::State& state) {
    machine(0x13);
    frame_bench(state);
}
BENCHMARK(BM_FrameMode13);

// The fixed cost of one read-out: palette conversion and the lock, one pixel.
void BM_FrameOnePixel(benchmark::State& state) {
    machine(0x13);
    u32 px;
    int w, h;
    for (auto _ : state) {
        dos32_frame(&px, 1, 1, &w, &h);
        benchmark::DoNotOptimize(px);
    }
}
BENCHMARK(BM_FrameOnePixel);

void BM_FrameModeX(benchmark::State& state) {
    machine(0x13);
    seq[4] = 0x06;
    frame_bench(state);
}
BENCHMARK(BM_FrameModeX);

void BM_FrameVesa1024x768(benchmark::State& state) {
    machine(0x4105);
    frame_bench(state);
}
BENCHMARK(BM_FrameVesa1024x768);

void BM_FrameVesaBanked1024x768(benchmark::State& state) {
    machine(0x105);
    frame_bench(state);
}
BENCHMARK(BM_FrameVesaBanked1024x768);

// The largest custom mode the 4 MiB hold at the presenter's 2048 x 2048 limit.
void BM_FrameVesaCustom2048x2048(benchmark::State& state) {
    dos32_vesa_custom(2048, 2048);
    machine(0x417F);
    frame_bench(state);
    dos32_vesa_custom(0, 0);
}
BENCHMARK(BM_FrameVesaCustom2048x2048);

// Mode X with all four planes in the map mask: a flush after the guest drew a whole frame
// (16,000 bytes a plane) into the window, and a flush with nothing pending.
void BM_ModeXFlushAfterFrame(benchmark::State& state) {
    machine(0x13);
    vga_port_write(0x3C4, 4);
    vga_port_write(0x3C5, 0x06);
    u8 v = 0;
    for (auto _ : state) {
        ++v;
        std::memset(vga_window(), v, 16000);
        modex_flush();
    }
}
BENCHMARK(BM_ModeXFlushAfterFrame);

void BM_ModeXFlushNothingPending(benchmark::State& state) {
    machine(0x13);
    vga_port_write(0x3C4, 4);
    vga_port_write(0x3C5, 0x06);
    for (auto _ : state) modex_flush();
}
BENCHMARK(BM_ModeXFlushNothingPending);

// A guest waiting for retrace: one status-port read (a clock read; every 201st also a poll step
// and a thread yield).
void BM_RetraceSpin(benchmark::State& state) {
    machine(0x13);
    dos32_virtual_clock = 0;
    last_real = dos32_monotonic();
    bios_next = pit_next = 1e18;
    u32 retrace = 0;
    for (auto _ : state) retrace += recomp_in8(0x3DA) & 8;
    benchmark::DoNotOptimize(retrace);
}
BENCHMARK(BM_RetraceSpin);

}  // namespace
