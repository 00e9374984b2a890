// Once warm, presenting a frame allocates nothing through operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "present_fixture.h"

namespace {
// Atomic because the replaced operator new serves every thread of the program, not just the
// test's.
std::atomic<long> g_news{0};
}

void* operator new(std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so at least one byte is
    // requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace present_test {
namespace {

// Ticks count from 1, so the measured span runs from the tenth tick to the twenty-ninth of a
// 30-frame run. The locals are static so that the captureless lambda can reach them.
TEST(Allocation, NoneForWarmFrames) {
    static std::vector<uint8_t> idx(320 * 200, 7);
    static uint32_t palette[256] = {};
    static long at_warm = 0, at_end = 0;
    host() = FakeHost{};
    host().frame.pixels = idx.data();
    host().frame.width = 320;
    host().frame.height = 200;
    host().frame.bits = 8;  // converted through the reused buffer
    host().frame.palette = palette;
    host().frames_to_show = 30;
    host().on_tick = [](int tick) {
        if (tick == 10) at_warm = g_news.load();
        if (tick == 29) at_end = g_news.load();
    };
    PresentSettings s{};
    s.window_width = 640;
    s.window_height = 400;
    s.monitor = 1;
    s.vsync = 1;  // no refused present mode to log
    s.filter = 2;
    run_presenter(s);
    // Guards against an empty pass: 0 here would mean that tick 10 was not reached or nothing was
    // counted.
    EXPECT_GT(at_warm, 0);
    EXPECT_EQ(at_end - at_warm, 0);
}

}  // namespace
}  // namespace present_test
