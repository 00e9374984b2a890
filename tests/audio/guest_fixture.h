// Guest memory for the sound-library tests, with the neighbours the audio host expects: the
// host-call table installed as the runtime's resolver.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"

namespace audio_test {

// Empties the host-call table and installs its resolver.
void install_host_calls();

struct GuestFixture : ::testing::Test {
    static void SetUpTestSuite() {
        std::string error;
        if (!g_mem_base) {
            ASSERT_TRUE(dos32_reserve_memory(error)) << error;
        }
    }
    void SetUp() override {
        install_host_calls();
        g_esp = 0x90000;
        g_cur_func = 0x401000;
    }
};

}  // namespace audio_test
