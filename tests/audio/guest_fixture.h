// Guest memory for the sound-library tests, with the neighbours the audio host expects: a
// small host-call table reached through the runtime's resolver and a bump guest heap.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"

namespace audio_test {

std::map<u32, recomp_fn>& host_calls();
void reset_heap();

struct GuestFixture : ::testing::Test {
    static void SetUpTestSuite() {
        std::string error;
        if (!g_mem_base) {
            ASSERT_TRUE(dos32_reserve_memory(error)) << error;
        }
    }
    void SetUp() override {
        reset_heap();
        g_esp = 0x90000;
        g_cur_func = 0x401000;
    }
};

}  // namespace audio_test
