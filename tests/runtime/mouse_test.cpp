/*
 * Checks the mouse driver behind INT 33h, from host input to the guest's event handler.
 * dos32_mouse() and dos32_mouse_move() hand over host data, and a later poll step or driver call
 * turns it into driver coordinates, motion counters and events. Events that match the handler's
 * mask wait until interrupts are enabled and then reach the handler in one call. The registered
 * handler records its registers and stack, and each test sets a video mode first where scale and
 * range depend on it.
 */
#include "runtime/mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_fixture.h"
#include "runtime/dispatch.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;
using pc_test::call_int;

constexpr u32 kMouseHandler = 0x07000600;
// What the handler saw on entry: registers, the two words of its return frame, and whether the
// runtime regarded it as running inside an interrupt.
struct Call {
    u32 ax, bx, cx, dx, si, di;
    u32 ret0, ret1;
    i32 in_irq;
};
std::vector<Call> calls;

void mouse_handler() {
    calls.push_back(
        {g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, rd32(g_esp), rd32(g_esp + 4), in_irq});
    g_eax = g_ebx = 0x5555;  // the interrupted code must not see this
}
MB_GUEST_RAW(kMouseHandler, mouse_handler);

struct MouseTest : testing::Test {
    void SetUp() override { calls.clear(); }
};

void reset_driver() {
    call_int(0x33, 0x0000);
}
// The mask goes in CX and the handler's offset in DX, as function 0x0C expects.
void install_handler(u32 mask) {
    call_int(0x33, 0x000C, 0, mask, kMouseHandler);
}

TEST_F(MouseTest, RangeAndHostPositionPerVideoMode) {
    struct Case {
        u32 ax, bx;  // INT 10h mode set
        i32 x_max, y_max;
        int host_x, host_y;
        i32 x, y;
    };
    // In the 320-pixel modes the driver counts 640 units across, so host x is doubled: 319 becomes
    // 638. From 640 pixels upwards the positions match one to one. In 0x4101 the bit 0x4000 only
    // asks for a linear frame buffer, so the mode is 0x101.
    const Case cases[] = {
        {0x0003, 0, 639, 199, 319, 199, 638, 199},
        {0x0013, 0, 639, 199, 160, 100, 320, 100},
        {0x0013, 0, 639, 199, 319, 199, 638, 199},
        {0x0012, 0, 639, 479, 639, 479, 639, 479},
        {0x4F02, 0x4101, 639, 479, 320, 240, 320, 240},
        {0x4F02, 0x0105, 1023, 767, 1023, 767, 1023, 767},
    };
    for (const Case& c : cases) {
        run_guest([&c] {
            call_int(0x10, c.ax, c.bx);
            reset_driver();
            EXPECT_EQ(mouse.x_max, c.x_max);
            EXPECT_EQ(mouse.y_max, c.y_max);
            dos32_mouse(c.host_x, c.host_y, 0);
            dos32_poll();
            EXPECT_EQ(mouse.x, c.x) << std::hex << c.ax << " " << c.bx;
            EXPECT_EQ(mouse.y, c.y) << std::hex << c.ax << " " << c.bx;
        });
    }
}

TEST_F(MouseTest, ARunStartsWithTheTextModeRangeAndEverythingElseZero) {
    run_guest([] {
        call_int(0x10, 0x4F02, 0x0105);
        reset_driver();
        install_handler(0x7F);
        // Not polled, so this run ends with host data pending. The next run must clear the dirty
        // mark along with the range and the handler.
        dos32_mouse(5, 5, 1);
    });
    run_guest([] {
        EXPECT_EQ(mouse.x_min, 0);
        EXPECT_EQ(mouse.x_max, 639);
        EXPECT_EQ(mouse.y_max, 199);
        EXPECT_EQ(mouse.x, 0);
        EXPECT_EQ(mouse.handler, 0u);
        EXPECT_EQ(mouse_dirty.load(), 0);
    });
}

TEST_F(MouseTest, ResetCentresAndForgetsTheHandler) {
    run_guest([] {
        call_int(0x10, 0x0013);
        install_handler(0x02);
        // Shows the pointer first, so that a visible value of 0 afterwards is the work of the
        // reset.
        call_int(0x33, 0x0001);
        const dos32_regs r = call_int(0x33, 0x12340000, 0x56780000);
        // AX becomes 0xFFFF for an installed driver and BX the number of buttons, 3. The upper
        // halves keep what the caller passed.
        EXPECT_EQ(r.eax, 0x1234FFFFu);
        EXPECT_EQ(r.ebx, 0x56780003u);
        EXPECT_EQ(mouse.x, 320);
        EXPECT_EQ(mouse.y, 100);
        EXPECT_EQ(mouse.handler, 0u);
        EXPECT_EQ(mouse.visible, 0);
        EXPECT_EQ(mouse.event_mask, 0x02u);  // kept
    });
}

TEST_F(MouseTest, RelativeMotionCarriesFractions) {
    run_guest([] {
        call_int(0x10, 0x0013);
        reset_driver();
        const i32 start = mouse.x;
        // A hundred steps of 0.6 units must add up to about 60. Cutting off each step by itself
        // would give 0, and rounding each would give 100.
        for (int i = 0; i < 100; ++i) {
            const i32 before = mouse.x;
            dos32_mouse_move(0, 0.3, 0);  // 0.6 driver units
            dos32_poll();
            ASSERT_TRUE(mouse.x - before == 0 || mouse.x - before == 1);
        }
        EXPECT_NEAR(mouse.x - start, 60, 1);
        EXPECT_EQ(mouse.mickey_x, mouse.x - start);
        // Reading the counters also clears them, so the horizontal motion so far does not show up
        // in the next reading.
        call_int(0x33, 0x000B);
        dos32_mouse_move(0, 0, 3);  // 3 units down: the vertical counter counts double
        dos32_poll();
        const dos32_regs r = call_int(0x33, 0x000B);
        EXPECT_EQ(r.ecx & 0xFFFF, 0u);
        EXPECT_EQ(r.edx & 0xFFFF, 6u);
        EXPECT_EQ(mouse.mickey_x, 0);
        EXPECT_EQ(mouse.mickey_y, 0);
        dos32_mouse_move(0, 0, -2);  // negative motion: counters report two's complement
        dos32_poll();
        // Two units up count double as -4, which is 0xFFFC in 16 bits.
        EXPECT_EQ(call_int(0x33, 0x000B).edx & 0xFFFF, 0xFFFCu);
    });
}

TEST_F(MouseTest, PositionOutsideANewRangeStaysUntilHostData) {
    run_guest([] {
        call_int(0x10, 0x0013);
        reset_driver();
        call_int(0x33, 0x0007, 0, 400, 100);  // swapped: 100..400
        EXPECT_EQ(mouse.x_min, 100);
        EXPECT_EQ(mouse.x_max, 400);
        // Range limits are taken as signed 16-bit values, unlike the position set below, where
        // 0xFFFF means 65535.
        call_int(0x33, 0x0008, 0, 0xFFF0, 50);  // -16..50
        EXPECT_EQ(mouse.y_min, -16);
        call_int(0x33, 0x0004, 0, 600, 0xFFFF);  // not held to the ranges, taken unsigned
        EXPECT_EQ(mouse.x, 600);
        EXPECT_EQ(mouse.y, 65535);
        dos32_poll();
        EXPECT_EQ(mouse.x, 600);
        // Motion of zero still counts as host data, so it is enough to pull the position back into
        // the ranges, to 400 and 50.
        dos32_mouse_move(0, 0.0, 0.0);
        dos32_poll();
        EXPECT_EQ(mouse.x, 400);
        EXPECT_EQ(mouse.y, 50);
    });
}

TEST_F(MouseTest, HandlerGetsTheEventsOfItsMaskWithAFarCallFrame) {
    Dos32Config config = guest_test::default_config();
    // The handler and event lines compared at the end are expected with tracing turned on.
    config.trace = 1;
    run_guest(
        [] {
            call_int(0x10, 0x0013);
            reset_driver();
            testing::internal::CaptureStderr();
            install_handler(0x02);  // left pressed only
            // Moves to driver position (20,20). The button press below comes at the same place, so
            // it brings no motion event of its own.
            dos32_mouse(10, 20, 0);
            dos32_poll();
            EXPECT_TRUE(calls.empty());  // a motion event is dropped
            EXPECT_EQ(mouse.events, 0u);
            g_cur_func = 0x00405000;
            g_eax = 0xAAAA;
            dos32_mouse(10, 20, 1);
            dos32_poll();
            ASSERT_EQ(calls.size(), 1u);
            const Call& c = calls[0];
            EXPECT_EQ(c.ax, 0x02u);
            EXPECT_EQ(c.bx, 1u);
            EXPECT_EQ(c.cx, 20u);
            EXPECT_EQ(c.dx, 20u);
            // The motion counter went from 320 to 20, which is -300 or 0xFED4. It includes the
            // move whose event the mask dropped.
            EXPECT_EQ(c.si, (20u - 320u) & 0xFFFF);  // motion from the reset's centre
            EXPECT_EQ(c.ret0, kReturnMarker);
            // A far return needs the code selector above the offset.
            EXPECT_EQ(c.ret1, 0x0170u);
            EXPECT_EQ(c.in_irq, 1);
            // The handler left 0x5555 in EAX, so this value shows that the registers of the
            // interrupted code were put back.
            EXPECT_EQ(g_eax, 0xAAAAu);
            EXPECT_EQ(in_irq, 0);
            // the dispatcher's own trace lines may come between
            const std::string err = testing::internal::GetCapturedStderr();
            const auto handler_line = err.find("dos32: mouse handler 07000600 mask 2\n");
            const auto event_line =
                err.find("dos32: mouse event 2 (20,20) b1, interrupting sub_00405000\n");
            EXPECT_NE(handler_line, std::string::npos) << err;
            EXPECT_NE(event_line, std::string::npos) << err;
            EXPECT_LT(handler_line, event_line);
        },
        config);
}

TEST_F(MouseTest, ButtonEventsWaitForInterruptsAndNeedAHandler) {
    run_guest([] {
        call_int(0x10, 0x0013);
        reset_driver();
        dos32_mouse(0, 0, 0);
        dos32_poll();
        dos32_mouse(0, 0, 2);  // no handler: nothing recorded
        dos32_poll();
        EXPECT_EQ(mouse.events, 0u);
        install_handler(0x7F);
        g_if = 0;
        // The buttons go from 2 to 5: bit 1 is released while bits 0 and 2 are pressed. All three
        // changes are gathered in one event word.
        dos32_mouse(0, 0, 5);  // right released, left and middle pressed
        dos32_poll();
        EXPECT_EQ(mouse.events, u32{kMouseLeftDown | kMouseRightUp | kMouseMiddleDown});
        EXPECT_TRUE(calls.empty());
        // Enabling interrupts runs a poll step, which delivers the waiting events in a single
        // call.
        recomp_sti();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].ax, u32{kMouseLeftDown | kMouseRightUp | kMouseMiddleDown});
        dos32_mouse(3, 0, 0);
        dos32_poll();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].ax, u32{kMouseMoved | kMouseLeftUp | kMouseMiddleUp});
    });
}

TEST_F(MouseTest, QueryFunctionsReplaceOnlyTheLow16Bits) {
    run_guest([] {
        call_int(0x10, 0x0013);
        reset_driver();
        // No poll follows, so the driver call itself must take up the pending position: 100 * 2 =
        // 0xC8 across and 50 = 0x32 down.
        dos32_mouse(100, 50, 3);
        struct Case {
            u32 ax;
            u32 eax, ebx, ecx, edx;
        };
        // All registers go in with every bit set apart from the function number, so a result of
        // 0xFFFFFFFF shows a register left alone. The last two functions are accepted without
        // returning anything.
        const Case cases[] = {
            {0x0003, 0xFFFF0003, 0xFFFF0003, 0xFFFF00C8, 0xFFFF0032},
            {0x0005, 0xFFFF0003, 0xFFFF0000, 0xFFFF00C8, 0xFFFF0032},
            {0x0006, 0xFFFF0003, 0xFFFF0000, 0xFFFF00C8, 0xFFFF0032},
            {0x001B, 0xFFFF001B, 0xFFFF0032, 0xFFFF0032, 0xFFFF0032},
            {0x0024, 0xFFFF0024, 0xFFFF0626, 0xFFFF0400, 0xFFFFFFFF},
            {0x000A, 0xFFFF000A, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
            {0x001D, 0xFFFF001D, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        };
        for (const Case& c : cases) {
            const dos32_regs r = call_int(0x33, 0xFFFF0000 | c.ax, ~0u, ~0u, ~0u);
            EXPECT_EQ(r.eax, c.eax) << std::hex << c.ax;
            EXPECT_EQ(r.ebx, c.ebx) << std::hex << c.ax;
            EXPECT_EQ(r.ecx, c.ecx) << std::hex << c.ax;
            EXPECT_EQ(r.edx, c.edx) << std::hex << c.ax;
        }
        g_cur_func = 0x00406000;
        testing::internal::CaptureStderr();
        call_int(0x33, 0x0009);
        // The repeat must stay silent, so the captured text holds one line.
        call_int(0x33, 0x0009);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: unhandled int 33h 0x9 0 (from 0x00406000)\n");
    });
}

// Driver state no INT 33h call makes (a state file could carry it) must not stop the poll step.
TEST_F(MouseTest, DegenerateLoadedStateIsHandledSoundly) {
    run_guest([] {
        vmode = 0x101, vw = 0, vh = 0;        // a mode of no size: no division by zero
        mouse.x_min = 10, mouse.x_max = -10;  // an inverted range
        dos32_mouse(5, 5, 0);
        dos32_poll();
        // With x_min above x_max the lower limit wins, for an absolute position as well as for the
        // relative motion below.
        EXPECT_EQ(mouse.x, 10);
        dos32_mouse_move(0, 1.0, 1.0);
        dos32_poll();
        EXPECT_EQ(mouse.x, 10);
    });
}

}  // namespace
