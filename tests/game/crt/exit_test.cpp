#include <gtest/gtest.h>

#include <vector>

#include "game/crt/program_exit.h"
#include "runtime/guest/routine.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;

std::vector<int> order;
void first_handler() { order.push_back(1); }
void second_handler() { order.push_back(2); }
MB_GUEST_RAW(0x07100000, first_handler);
MB_GUEST_RAW(0x07100010, second_handler);

TEST(ProgramExit, RunsHandlersLastRegisteredFirstAndEndsWithTheCode) {
    order.clear();
    bool after = false;
    EXPECT_EQ(run_guest([&] {
                  EXPECT_EQ(crt::atexit(0x07100000), 0);
                  EXPECT_EQ(crt::atexit(0x07100010), 0);
                  crt::exit(5);
                  after = true;
              }),
              5);
    EXPECT_FALSE(after);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    // a new run starts with an empty list
    order.clear();
    EXPECT_EQ(run_guest([] { crt::exit(0); }), 0);
    EXPECT_TRUE(order.empty());
}

}  // namespace
