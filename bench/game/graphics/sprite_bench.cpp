// The scaled sprite drawer against plain C++ loops doing the same work, measured inside a guest
// run: a 64 x 64 sprite magnified to 320 x 200 and shrunk, and the frame copy against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assists/hooks/hook_table.h"
#include "assists/hooks/host_calls.h"
#include "assists/sprite/sprite_code.h"
#include "game/crt/heap.h"
#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/screen_present.h"
#include "game/graphics/sprite_draw.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/run.h"

namespace {

// The guest address where bench_entry is registered and where main starts the run.
constexpr u32 kEntry = 0x07000000;
constexpr u32 kScreen = 0x663070;
u32 g_sprite = 0;
std::vector<u8> g_picture;  // the sprite's pixels, 0 transparent

// Makes the 64 x 64 test picture, packs it into runs and stores it in guest memory behind a
// 20-byte header. The unpacked copy stays in g_picture for the plain loops.
void sprite_make() {
    g_picture.resize(64 * 64);
    unsigned s = 1;
    for (u8& v : g_picture) {
        s = s * 1103515245u + 12345u;
        // About a quarter of the pixels become 0, transparent; the rest take values 1 to 250. The
        // fixed seed repeats the same picture.
        v = ((s >> 16) % 100) < 25 ? 0 : static_cast<u8>(1 + (s >> 20) % 250);
    }
    std::vector<u8> stream;
    // A run holds up to 127 pixels, since bit 7 of its count byte marks a transparent run, which
    // stores no pixels. Three clear pixels followed by 5 and 9 pack to 83 02 05 09. Runs may cross
    // row ends.
    for (std::size_t i = 0; i < g_picture.size();) {
        const bool clear = g_picture[i] == 0;
        std::size_t j = i;
        while (j < g_picture.size() && j - i < 127 && (g_picture[j] == 0) == clear) ++j;
        if (clear) {
            stream.push_back(static_cast<u8>(0x80 | (j - i)));
        } else {
            stream.push_back(static_cast<u8>(j - i));
            stream.insert(stream.end(), g_picture.begin() + static_cast<long>(i),
                          g_picture.begin() + static_cast<long>(j));
        }
        i = j;
    }
    g_sprite = crt::malloc(20 + static_cast<u32>(stream.size()));
    wr16(g_sprite + 2, 64);
    wr16(g_sprite + 4, 64);
    wr32(g_sprite + 12, 0x80000000u | static_cast<u32>(stream.size()));
    std::memcpy(dos32_mem(g_sprite + 20), stream.data(), stream.size());
}

// Both scales are set from the 64-pixel source size to the box before drawing at the screen's
// corner.
void draw(int box_w, int box_h) {
    gfx::scale_set_width(0, static_cast<i16>(box_w), 64, 64);
    gfx::scale_set_height(0, static_cast<i16>(box_h), 64, 64);
    gfx::sprite_draw_scaled(g_sprite, kScreen, 0, 0, 0);
}

// The same picture by a per-pixel loop: nearest source pixel, transparency, shade row.
void draw_plain(int box_w, int box_h) {
    u8* dest = dos32_mem(kScreen);
    // Uses the first row of the shade table.
    const u8* row = dos32_mem(rd32(gfx::kShadeTablePtr));
    for (int y = 0; y < box_h; ++y) {
        // The division comes first to pick a whole source row: with box_h = 200, y = 199 gives row
        // 63, offset 4032.
        const u8* src = &g_picture[static_cast<std::size_t>(y * 64 / box_h * 64)];
        for (int x = 0; x < box_w; ++x) {
            const u8 v = src[x * 64 / box_w];
            if (v) dest[y * 320 + x] = row[v];
        }
    }
}

void BM_SpriteRenderMagnified(benchmark::State& state) {
    for (auto _ : state) draw(320, 200);
    // Counts the pixels of the box, transparent ones included.
    state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_SpriteRenderMagnified);

void BM_PlainLoopMagnified(benchmark::State& state) {
    for (auto _ : state) draw_plain(320, 200);
    state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_PlainLoopMagnified);

void BM_SpriteRenderShrunk(benchmark::State& state) {
    for (auto _ : state) draw(40, 27);
    state.SetItemsProcessed(state.iterations() * 40 * 27);
}
BENCHMARK(BM_SpriteRenderShrunk);

void BM_PlainLoopShrunk(benchmark::State& state) {
    for (auto _ : state) draw_plain(40, 27);
    state.SetItemsProcessed(state.iterations() * 40 * 27);
}
BENCHMARK(BM_PlainLoopShrunk);

void BM_FrameCopy(benchmark::State& state) {
    // Points the copy's present buffer at the screen; a frame is 320 x 200 = 64,000 bytes.
    wr32(gfx::kPresentBuffer, kScreen);
    for (auto _ : state) gfx::screen_copy_block();
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_FrameCopy);

void BM_Memcpy(benchmark::State& state) {
    std::vector<u8> a(64000, 1), b(64000);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Memcpy);

// Runs as the guest program's entry, because the drawers need guest memory and its heap. Hooks,
// screen pointer, shade table, scaler buffers and sprite must be in place before the benchmarks
// start.
void bench_entry() {
    mb_sprite_resolver = mb_sprite_resolve;
    mb_host_calls_install(mb::guest::kImageEnd, 0x10000000);
    mb_hooks_install();
    wr32(gfx::kScreenBufferPtr, kScreen);
    // The 255 spare bytes let the table start on a 256-byte boundary: a block at 0x1234 is rounded
    // up to 0x1300.
    const u32 block = crt::malloc(88 * 256 + 255);
    wr32(gfx::kShadeTablePtr, (block + 255) & ~255u);
    // Storing the low byte of i makes each of the 88 rows map a colour to itself.
    for (u32 i = 0; i < 88 * 256; ++i) wr8(((block + 255) & ~255u) + i, static_cast<u8>(i));
    gfx::scaler_buffers_init();
    sprite_make();
    benchmark::RunSpecifiedBenchmarks();
}
MB_GUEST_RAW(kEntry, bench_entry);

}  // namespace

int main(int argc, char** argv) {
    // Parses the benchmark flags before the guest run, inside which bench_entry runs the
    // benchmarks.
    benchmark::Initialize(&argc, argv);
    std::vector<u8> image = mb::guest::recomp_image();
    // The image is patched before it is handed to the run; a failure ends the program with code 3.
    if (mb_sprite_patch_image(image.data(), mb::guest::kImageBase, mb::guest::kImageSize) != 0)
        return 3;
    Dos32Config c;
    c.game_root = "/tmp";
    c.start_dir = "\\";
    c.program = "C:\\MB.EXE";
    c.tail = "";
    // The configuration points into the vector, which must therefore outlive dos32_run.
    c.image = image.data();
    c.image_size = mb::guest::kImageSize;
    c.image_base = mb::guest::kImageBase;
    c.entry = kEntry;
    c.stack_top = mb::guest::kImageEnd;
    dos32_virtual_clock = 1;
    dos32_run(c);
    return 0;
}
