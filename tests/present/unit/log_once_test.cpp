/*
 * Captures stderr around a run of log_once calls and checks that a repeated line is written once,
 * with its count following later.
 */
#include <gtest/gtest.h>

#include "present/presenter_state.h"

namespace {

TEST(LogOnce, RepeatsAreCountedNotWritten) {
    present_detail::reset_for_tests();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        present_detail::log_once("renderer", "[present] no renderer either: %s\n", "x");
    // Five equal lines leave one written and four counted; this different text brings out the
    // count before its own line.
    present_detail::log_once("renderer", "[present] no renderer either: %s\n", "y");
    present_detail::log_once("other", "[present] other\n");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[present] no renderer either: x\n"
              "[present] last line repeated 4 more times\n"
              "[present] no renderer either: y\n"
              "[present] other\n");
    present_detail::reset_for_tests();
}

}  // namespace
