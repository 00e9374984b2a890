#include "test_clock.h"

#include <gtest/gtest.h>

#include <atomic>

#include "audio/frontend.h"

namespace audio_test {
namespace {
std::atomic<i64> g_now{1000000000};
i64 now() {
    return g_now.load();
}

struct FrozenClock : ::testing::Environment {
    void SetUp() override { audio_set_plain_clock(now); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FrozenClock);
}  // namespace

void advance_plain_clock(i64 ns) {
    g_now.fetch_add(ns);
}
}  // namespace audio_test
