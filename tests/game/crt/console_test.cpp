#include <gtest/gtest.h>

#include "game/crt/console.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;

TEST(Console, KeysPostedByTheHostReachKbhitAndGetch) {
    run_guest([] {
        EXPECT_EQ(crt::kbhit(), 0);
        dos32_key(0x1E, 1);  // 'a' pressed on the host
        dos32_key(0x1E, 0);
        dos32_poll();
        EXPECT_EQ(crt::kbhit(), 1);
        EXPECT_EQ(crt::getch(), 'a');
        EXPECT_EQ(crt::kbhit(), 0);
        // a pushed-back key comes first
        EXPECT_EQ(crt::ungetch('z'), 'z');
        EXPECT_EQ(crt::kbhit(), 1);
        EXPECT_EQ(crt::getch(), 'z');
    });
}

TEST(Console, DelayLetsGuestTimePass) {
    run_guest([] {
        const double before = guest_time;
        crt::delay(250);
        EXPECT_GE(guest_time - before, 0.25);
        EXPECT_LT(guest_time - before, 0.26);
    });
}

}  // namespace
