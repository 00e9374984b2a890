/*
 * Checks how passing guest time becomes timer interrupts, BIOS ticks, retraces and clock readings.
 * Tests move time with dos32_advance(), or through a replaced host clock, and the poll step then
 * calls registered guest handlers and host hooks that count into globals. Those counters are
 * cleared before each fixture test, and the hooks are removed after it because they outlive a
 * guest run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/guest_fixture.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"

namespace {
using guest_test::run_guest;

constexpr u32 kTimerHandler = 0x07000200;
constexpr u32 kTickHandler = 0x07000210;
int timer_calls, tick_calls, retraces, polls;
// Copied while a handler runs, because the timer's in-service bit is gone again once the delivery
// returns.
u8 isr_seen;
double time_in_handler_before, time_in_handler_after;

void timer_handler() {
    ++timer_calls;
    isr_seen = pic_isr[0];
    // a poll inside a host-started handler delivers nothing and leaves time alone
    time_in_handler_before = guest_time;
    recomp_sti();
    time_in_handler_after = guest_time;
}
MB_GUEST_RAW(kTimerHandler, timer_handler);

void tick_handler() {
    ++tick_calls;
    isr_seen = pic_isr[0];
}
MB_GUEST_RAW(kTickHandler, tick_handler);

struct TimeTest : testing::Test {
    void SetUp() override {
        timer_calls = tick_calls = retraces = polls = 0;
        // The hook takes a lambda without captures, which is why the counters are globals.
        dos32_on_retrace = [] { ++retraces; };
    }
    void TearDown() override {
        dos32_on_retrace = nullptr;
        // Cleared here as well because the idle test installs this hook and leaves it in place.
        dos32_on_poll = nullptr;
    }
};

TEST_F(TimeTest, OneSecondWithoutPollsIsCaughtUpWithinLimits) {
    run_guest([] {
        pmvec[8].off = kTimerHandler;
        // Settles whatever is due at the start, so the counts below belong to the one-second step
        // alone.
        dos32_poll();
        const int retraces_before = retraces;
        const u32 ticks = rd32(0x46C);
        timer_calls = 0;
        dos32_advance(1.0);
        EXPECT_EQ(retraces - retraces_before, 1);
        // One second holds about 18 BIOS ticks, but a single step makes up no more than 8 of them,
        // with 4 timer interrupts and 1 retrace.
        EXPECT_EQ(rd32(0x46C) - ticks, 8u);
        EXPECT_EQ(timer_calls, 4);
        EXPECT_EQ(isr_seen & 1, 1);  // delivered as IRQ0
        // The handler sends no end-of-interrupt, so the delivery itself has to clear the bit.
        EXPECT_EQ(pic_isr[0] & 1, 0);
        // the next poll ticks again at once: the rest of the backlog was dropped
        dos32_poll();
        EXPECT_GE(rd32(0x46C) - ticks, 9u);
        // nothing moved time inside the handler
        EXPECT_EQ(time_in_handler_before, time_in_handler_after);
    });
}

TEST_F(TimeTest, InterruptsDisabledQueueNothing) {
    run_guest([] {
        pmvec[8].off = kTimerHandler;
        g_if = 0;
        dos32_advance(0.5);
        EXPECT_EQ(timer_calls, 0);
        recomp_sti();
        EXPECT_LE(timer_calls, 4);
        EXPECT_EQ(timer_calls, 0);  // periods that fell due while disabled are used up
        // One BIOS tick of time with interrupts enabled is enough for a new period to fall due.
        dos32_advance(kBiosTick);
        EXPECT_GE(timer_calls, 1);
        EXPECT_LE(timer_calls, 4);
    });
}

TEST_F(TimeTest, UserTickVectorRunsWithoutInServiceBit) {
    run_guest([] {
        pmvec[0x1C].off = kTickHandler;
        // Two and a half periods contain two whole ticks. The spare half keeps the count away from
        // a tick boundary, where rounding could change it.
        dos32_advance(kBiosTick * 2.5);
        EXPECT_EQ(tick_calls, 2);
        // Vector 0x1C is called as part of the tick and not as a hardware request, so IRQ0 is not
        // marked as in service.
        EXPECT_EQ(isr_seen & 1, 0);
    });
}

TEST_F(TimeTest, MaskedTimerStopsInterruptsButNotTheBiosTick) {
    run_guest([] {
        pmvec[8].off = kTimerHandler;
        pic_mask[0] = 0x01;
        const u32 ticks = rd32(0x46C);
        // Ten separate steps, because one long step would run into the catch-up limit of 8 ticks.
        // The check accepts 9 to allow for a tick on the boundary.
        for (int i = 0; i < 10; ++i) dos32_advance(kBiosTick);
        EXPECT_EQ(timer_calls, 0);
        EXPECT_GE(rd32(0x46C) - ticks, 9u);
    });
}

TEST_F(TimeTest, IdleForZeroSecondsIsOnePoll) {
    dos32_on_poll = [] { ++polls; };
    run_guest([] {
        polls = 0;
        dos32_idle(0);
        EXPECT_EQ(polls, 1);
        // Repeats the check on the real clock, where waiting for zero seconds must not skip the
        // poll either.
        dos32_virtual_clock = 0;
        polls = 0;
        dos32_idle(0);
        EXPECT_EQ(polls, 1);
        dos32_virtual_clock = 1;
    });
}

TEST_F(TimeTest, RealClockAdvancesByElapsedTimeTimesSpeed) {
    // Static, so that the lambda below can use it without a capture.
    static double fake_now;
    auto* saved = dos32_monotonic;
    dos32_monotonic = [] { return fake_now; };
    fake_now = 100.0;
    run_guest([] {
        dos32_virtual_clock = 0;
        // The first reading sets the reference point. The second then adds the 0.5 seconds since
        // it, times the speed of 2.0, which makes 1.0.
        dos32_clock_read();
        const double t0 = guest_time;
        fake_now += 0.5;
        dos32_speed = 2.0;
        dos32_clock_read();
        EXPECT_DOUBLE_EQ(guest_time - t0, 1.0);
        dos32_speed = 1.0;
        dos32_virtual_clock = 1;
    });
    dos32_monotonic = saved;
}

// The wall clock's epoch is chosen once per process, so this runs in a fresh child.
TEST(GuestClockDeathTest, StepsInBiosTicksFromTheEpoch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DOS32_EPOCH", "0", 1);
            setenv("TZ", "UTC", 1);
            tzset();
            bool ok = false;
            run_guest([&] {
                std::tm tm{};
                std::vector<int> hundredths;
                for (int i = 0; i < 6; ++i) {
                    // One tick is about 0.0549 seconds, so step 3 gives 0.1648 and reads as 16
                    // hundredths. The tiny addition keeps rounding from putting the time just
                    // before the tick it should be on.
                    guest_time = i * kBiosTick + 1e-7;
                    hundredths.push_back(guest_clock(&tm));
                }
                // tm_year counts from 1900, so 70 is 1970, the year of epoch 0.
                ok = hundredths == std::vector<int>{0, 5, 10, 16, 21, 27} && tm.tm_year == 70 &&
                     tm.tm_sec == 0;
            });
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
