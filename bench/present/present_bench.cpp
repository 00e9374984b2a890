// Presenter benchmarks. The GPU ones need a display: run under
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/present/bench_present
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <random>
#include <vector>

#include "present/guest_store.h"
#include "present/presenter.h"
#include "present/presenter_state.h"
#include "present/scene_renderer.h"
#include "present/sprite_rle.h"
#include "present/store_fixture.h"

namespace {

// presented() takes no arguments, so the running benchmark reaches it through this pointer, which
// has to be set before present_run.
benchmark::State* g_state;
// The picture is filled once, so frame() hands out a pointer and the timing holds no drawing by a
// game.
std::vector<uint32_t> g_picture(1920 * 1080, 0x00204080);

// Returns 1 with the same picture on each call; the assignment below clears the fields that are
// not set here.
int frame(present_frame* f) {
    *f = present_frame{};
    f->pixels = g_picture.data();
    f->width = 1920;
    f->height = 1080;
    f->bits = 32;
    f->aspect_w = 16;
    f->aspect_h = 9;
    return 1;
}
void presented() {
    // KeepRunning is called here instead of in a for loop, so one iteration spans one presented
    // frame. Once it returns false, the presenter is asked to close.
    if (!g_state->KeepRunning()) present_close();
}

// One presented frame of a 1920 x 1080 picture into a 1920 x 1080 window, vsync off.
void BM_PresentFrame1080p(benchmark::State& state) {
    // The state pointer and both callbacks must be in place before present_run, because the
    // measuring happens inside that call.
    g_state = &state;
    present_detail::reset_for_tests();
    present_title = PresenterHost{};
    present_title.GameFrame = frame;
    present_title.GamePresented = presented;
    g_present = PresentSettings{};
    g_present.window_width = 1920;
    g_present.window_height = 1080;
    g_present.filter = 2;
    g_present.monitor = 1;
    present_run();
    present_title = PresenterHost{};
}
// Wall time is used because waiting for the GPU or display costs no CPU time on this thread.
BENCHMARK(BM_PresentFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tracing one sprite draw, reported byte by byte as the game's drawer stores them.
void BM_StorePerTracedByte(benchmark::State& state) {
    gs_reset();
    std::vector<uint8_t> screen(kScreenSize, 1);
    uint8_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = uint8_t(i);
    // The size 200 x 150 and the corner 60, 25 must agree with the loops below, which store rows
    // 25 to 174 and columns 60 to 259.
    BlitStart s{200, 150, 200, 150, 0, 60, 25, colours, screen.data(), 0};
    int64_t bytes = 0;
    for (auto _ : state) {
        gs_blit_begin(&s);
        for (int y = 25; y < 175; ++y)
            for (int x = 60; x < 260; ++x) gs_store(uint32_t(y * 320 + x), uint8_t(x), 1);
        // Each iteration stores 200 * 150 = 30,000 bytes, so the reported item rate is per traced
        // byte, with the begin, end and present calls spread over them.
        bytes += 200 * 150;
        gs_untracked();
        gs_blit_end(nullptr);
        gs_present(screen.data());
    }
    state.SetItemsProcessed(bytes);
    gs_reset();
}
BENCHMARK(BM_StorePerTracedByte);

void BM_SpriteDecode(benchmark::State& state) {
    // The fixed seed yields the same pixels, and so the same packed stream, on each run.
    std::mt19937 rng(7);
    std::vector<uint8_t> px(256 * 200);
    // About one pixel in four is 0; the others range from 1 to 250.
    for (auto& p : px) p = rng() % 4 == 0 ? 0 : uint8_t(1 + rng() % 250);
    std::vector<uint8_t> stream = store_test::rle_pack(px);
    std::vector<uint16_t> out(px.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            mb_sprite_decode(stream.data(), stream.size(), 256, 200, out.data()));
    }
    // Bytes count the packed input and items the decoded pixels, 256 * 200 = 51,200 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_SpriteDecode);

// Enhanced render of a scene of 256 sprites at 1600 x 1200.
void BM_EnhancedRender256Sprites(benchmark::State& state) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL reads these attributes when the window and context are created, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("b", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    // A failed window leaves ctx null as well, so one test covers both failures.
    if (!ctx) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    gs_reset();
    store_test::Screen screen;
    for (int i = 0; i < 256; ++i) {
        store_test::Sprite s(16, 16, i);
        // The steps scatter the sprites: number 10 lands at 370 % 300 = 70 and 230 % 180 = 50.
        screen.draw(s, (i * 37) % 300, (i * 23) % 180);
    }
    gs_present(screen.px.data());
    auto scene = std::make_unique<GuestScene>();
    gs_acquire(scene.get(), 0);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i * 0x010203);
    present_scene* r = present_scene_create(ctx);
    present_scene_input in{scene.get(), palette, 1600,   1200, int32_t(state.range(0)),
                           nullptr,     nullptr, nullptr};
    for (auto _ : state) {
        present_scene_render(r, &in);
        // Waits until the GPU has finished; without it the loop would mostly time the queueing of
        // commands.
        glFinish();
    }
    // The renderer goes before the GL context it was created with.
    present_scene_destroy(r);
    gs_release(scene.get());
    gs_reset();
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
}
BENCHMARK(BM_EnhancedRender256Sprites)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
