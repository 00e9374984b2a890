/*
 * Checks how host code enters guest routines: by a direct call, by a software interrupt and by a
 * hardware interrupt request, and also checks the reporter that prints a message once per key. Two
 * host functions are registered at guest addresses and copy what they find in registers and on the
 * stack into the shared record `seen`, which the tests read afterwards. Both spoil a register on
 * purpose, so the tests can tell whether the caller's state was restored.
 */
#include <gtest/gtest.h>

#include "support/guest_fixture.h"
#include "runtime/flags.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"

namespace {
using guest_test::run_guest;

// MB_GUEST_RAW below ties these guest addresses to host functions, so a vector or a call can name
// them like any guest routine.
constexpr u32 kHandler = 0x07000100;
constexpr u32 kArgsProbe = 0x07000110;

// Overwritten by each handler run. Only recording_handler counts calls, so tests that check the
// count clear the record first.
struct Seen {
    u32 esp, ret, w1, w2, w3, ds, es;
    int calls;
} seen;

// Reads the frame without popping it: the return address is at ESP, and the words above it are
// arguments for a call, or CS and EFLAGS for an interrupt.
void recording_handler() {
    seen.esp = g_esp;
    seen.ret = rd32(g_esp);
    seen.w1 = rd32(g_esp + 4);
    seen.w2 = rd32(g_esp + 8);
    seen.w3 = rd32(g_esp + 12);
    seen.ds = g_seg_ds;
    seen.es = g_seg_es;
    ++seen.calls;
    g_eax = 0x600DF00D;
    g_esi = 0xBAD;  // callers must get their own ESI back
}
MB_GUEST_RAW(kHandler, recording_handler);

void args_probe() {
    seen.esp = g_esp;
    seen.ret = rd32(g_esp);
    seen.w1 = rd32(g_esp + 4);
    seen.w2 = rd32(g_esp + 8);
    seen.w3 = rd32(g_esp + 12);
    // Returning the sum lets the caller check the arguments and the passing back of EAX with one
    // value, 1 + 2 + 3 = 6.
    g_eax = seen.w1 + seen.w2 + seen.w3;
    g_ebx = 0xBAD;
}
MB_GUEST_RAW(kArgsProbe, args_probe);

TEST(GuestCall, DosCallPassesStackArgumentsAndRestoresTheState) {
    run_guest([] {
        // ESP is deliberately not a multiple of 4. The frame base expected below, 0x00123414, is
        // 0x40 bytes lower with the two low bits cleared: 0x123457 - 0x40 = 0x123417, then
        // 0x123414.
        g_esp = 0x00123457;
        g_ebx = 0x1111;
        const u32 args[] = {1, 2, 3};
        EXPECT_EQ(dos32_call(kArgsProbe, 3, args), 6u);
        EXPECT_EQ(seen.w1, 1u);
        EXPECT_EQ(seen.w2, 2u);
        EXPECT_EQ(seen.w3, 3u);
        EXPECT_EQ(seen.ret, kReturnMarker);
        EXPECT_LT(seen.esp, 0x00123414u);
        EXPECT_EQ(g_esp, 0x00123457u);
        EXPECT_EQ(g_ebx, 0x1111u);
        EXPECT_EQ(in_irq, 0);

        dos32_call(kArgsProbe, 0, nullptr);
        EXPECT_EQ(seen.esp, 0x00123414u - 4);  // only the marker below the fresh frame
        EXPECT_EQ(seen.ret, kReturnMarker);

        testing::internal::CaptureStderr();
        // An address with no routine behind it yields 0 and a message, and the run goes on.
        EXPECT_EQ(dos32_call(0x06FFFF00, 0, nullptr), 0u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("guest function not lifted"),
                  std::string::npos);
        g_esp = guest_test::kStackTop - 8;
    });
}

TEST(GuestCall, HostServedInterruptsIgnoreGuestVectorsOfTheServedSet) {
    run_guest([] {
        seen = {};
        pmvec[0x21].off = kHandler;
        g_eax = 0x5900;  // an unknown DOS function: served by the host, which fails it
        testing::internal::CaptureStderr();
        recomp_int(0x21);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen.calls, 0);
        // carry set by the service: a following JC is taken
        EXPECT_EQ(g_flag_k, 8u);
        // Kind 8 means that g_flag_a already holds a flags word, so the condition is read from its
        // carry bit.
        EXPECT_EQ(recomp_cond(g_flag_k, g_flag_a, g_flag_b, kCondB), 1u);
        EXPECT_EQ(g_eax & 0xFFFF, 1u);
    });
}

TEST(GuestCall, InterruptToAGuestVectorRunsItsHandlerWithAnInterruptFrame) {
    run_guest([] {
        seen = {};
        testing::internal::CaptureStderr();
        recomp_int(0x08);  // default vector: the host serves it
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen.calls, 0);

        pmvec[0x08].off = kHandler;
        const u32 esp = g_esp;
        g_esi = 0x5151;
        // A selector other than the handler's own 0x0178, so the checks below can tell the switch
        // on entry from the restore on return.
        recomp_set_seg(kSegES, 0x0024);
        recomp_int(0x08);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.ret, kReturnMarker);
        // The words above the return address are those IRETD would pop: the code selector, then
        // EFLAGS with the interrupt flag (0x200) and the fixed bit 1 set.
        EXPECT_EQ(seen.w1, 0x0170u);
        EXPECT_EQ(seen.w2, 0x202u);
        EXPECT_EQ(seen.es, 0x0178u);
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(g_esi, 0x5151u);
        EXPECT_EQ(g_seg_es, 0x0024);
        EXPECT_EQ(g_eax, 0x600DF00Du);  // EAX-EDX keep what the handler left
    });
}

TEST(GuestCall, IrqDeliveryHonoursFlagAndMasks) {
    run_guest([] {
        seen = {};
        // The results used here are -1 for no guest handler, 0 for a request held back and 1 for
        // one delivered.
        EXPECT_EQ(dos32_irq(1), -1);  // no guest handler
        // IRQ1 arrives through vector 9 and IRQ9, on the second controller, through vector 0x71.
        pmvec[9].off = kHandler;
        pmvec[0x71].off = kHandler;

        g_if = 0;
        EXPECT_EQ(dos32_irq(1), 0);
        EXPECT_EQ(seen.calls, 0);
        g_if = 1;

        // IRQ4 is marked as in service. It must not hold back IRQ1, which has the higher priority,
        // and its bit must survive the delivery.
        pic_isr[0] = 0x10;
        EXPECT_EQ(dos32_irq(1), 1);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(pic_isr[0], 0x10);

        pic_mask[0] = 0x02;
        EXPECT_EQ(dos32_irq(1), 0);
        pic_mask[0] = 0x04;  // cascade masked: slave requests are blocked
        EXPECT_EQ(dos32_irq(9), 0);
        pic_mask[0] = 0;
        EXPECT_EQ(dos32_irq(9), 1);
        EXPECT_EQ(seen.calls, 2);
    });
}

TEST(GuestCall, OnceReportsEachKeyOnceAndCountsRepeats) {
    testing::internal::CaptureStderr();
    // The count belongs to the whole process, so the test compares it with the value at its start.
    const u64 suppressed = once_suppressed_count();
    // a text of its own, so that no other test in this process reported the key before
    g_cur_func = 0;
    once("report-once test", 0x0004, 0);
    once("report-once test", 0x0004, 0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "dos32: unhandled report-once test 0x4 0 (from 0x00000000)\n");
    EXPECT_EQ(once_suppressed_count(), suppressed + 1);

    // far beyond 512 distinct keys every new key is still reported, once
    testing::internal::CaptureStderr();
    for (u32 i = 0; i < 600; ++i) once("test key", i, 1);
    // The second pass repeats all 600 keys and must add no line. A reporter that forgot old keys
    // would print more than 600.
    for (u32 i = 0; i < 600; ++i) once("test key", i, 1);
    const std::string many = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (char ch : many) lines += ch == '\n';
    EXPECT_EQ(lines, 600u);
}

}  // namespace
