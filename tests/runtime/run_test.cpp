/*
 * Checks what a guest program finds when a run starts, how a run can end, and that a later run
 * starts afresh. Each test hands a lambda to run_guest, which runs it as the guest's entry and
 * returns the exit code. Expectations inside the lambda look at live guest memory and registers;
 * those after it look at the exit code, captured stderr or host variables. Tests that need another
 * command tail, program path, entry or trace setting change a copy of the default configuration
 * first.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/run.h"

namespace {
using guest_test::default_config;
using guest_test::run_guest;

std::string guest_string(u32 at) { return reinterpret_cast<const char*>(dos32_mem(at)); }

TEST(RunCall, LaysOutTheDosSurroundings) {
    run_guest([] {
        // The strings are packed with their terminators: 8 characters and a zero put the second at
        // 9, 11 and a zero put the third at 0x15, and 22 and a zero end at 0x2C, where an extra
        // zero closes the list.
        EXPECT_EQ(guest_string(0x0000), "PATH=C:\\");
        EXPECT_EQ(guest_string(0x0009), "DOS4G=QUIET");
        EXPECT_EQ(guest_string(0x0015), "COMSPEC=C:\\COMMAND.COM");
        EXPECT_EQ(rd8(0x2C), 0);
        EXPECT_EQ(rd16(0x2D), 1);
        EXPECT_EQ(guest_string(0x2F), "C:\\MB.EXE");
        EXPECT_EQ(rd8(0x100), 0xCD);
        EXPECT_EQ(rd8(0x101), 0x20);
        EXPECT_EQ(rd16(0x12C), 0x002C);
        // empty tail: count 1, blank, carriage return
        EXPECT_EQ(rd8(0x180), 1);
        EXPECT_EQ(rd8(0x181), ' ');
        EXPECT_EQ(rd8(0x182), 0x0D);
        EXPECT_EQ(rd8(0x449), 3);
        EXPECT_EQ(rd16(0x463), 0x03D4);
        EXPECT_EQ(rd32(guest_test::kStackTop - 4), kReturnMarker);

        struct Sel { u16 sel; u32 base, limit; };
        // A limit is the last valid offset, so 0xFF means 256 bytes from 0x100, and 0x7F means the
        // 128 bytes of the environment.
        for (const Sel s : {Sel{0x24, 0x100, 0xFF}, Sel{0x2C, 0, 0x7F}, Sel{0x40, 0x400, 0xFFFF},
                            Sel{0x170, 0, 0xFFFFFFFF}, Sel{0x178, 0, 0xFFFFFFFF}}) {
            EXPECT_EQ(descriptor_of(s.sel).base, s.base) << s.sel;
            EXPECT_EQ(descriptor_of(s.sel).limit, s.limit) << s.sel;
            EXPECT_EQ(descriptor_of(s.sel).present, 1) << s.sel;
        }
        EXPECT_EQ(sel[0].present, 0);
        // The offset is 0xFFF00000 plus 16 times the vector number: 0x21 * 16 = 0x210.
        EXPECT_EQ(pmvec[0x21].off, 0xFFF00210u);
        EXPECT_EQ(pmvec[0x21].sel, 0x0170);
        EXPECT_EQ(g_seg_es, 0x0024);
        EXPECT_EQ(g_es_base, 0x100u);
        EXPECT_EQ(g_seg_ds, 0x0178);
        // the entry was called with ESP at the marker, then the call pushed its own marker
        EXPECT_EQ(g_flag_k, 8u);
    });
}

TEST(RunCall, CommandTailIsCutTo126Characters) {
    Dos32Config c = default_config();
    const std::string tail(200, 'x');
    c.tail = tail.c_str();
    run_guest(
        [] {
            // The count of 127 is the blank plus 126 characters; the carriage return after them is
            // not counted.
            for (u32 at : {0x080u, 0x180u}) {
                EXPECT_EQ(rd8(at), 127);
                EXPECT_EQ(rd8(at + 1), ' ');
                EXPECT_EQ(rd8(at + 2), 'x');
                EXPECT_EQ(rd8(at + 127), 'x');
                EXPECT_EQ(rd8(at + 128), 0x0D);
            }
        },
        c);
}

TEST(RunCall, ProgramPathLimitIs80Characters) {
    Dos32Config c = default_config();
    // The path starts at 0x2F, 47 bytes into the 128-byte environment, so 80 characters and the
    // terminator fill it exactly: 47 + 81 = 128.
    std::string path = "C:\\" + std::string(77, 'A');
    c.program = path.c_str();
    bool ran = false;
    EXPECT_EQ(run_guest([&] { ran = true; }, c), 0);
    EXPECT_TRUE(ran);

    path += "B";
    c.program = path.c_str();
    ran = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_guest([&] { ran = true; }, c), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dos32: environment longer than 128 bytes"),
              std::string::npos);
    EXPECT_FALSE(ran);
}

TEST(RunCall, EntryMissingFromTheTableReturns255) {
    Dos32Config c = default_config();
    c.entry = 0x06FFFFF0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_guest([] {}, c), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dos32: entry 0x06FFFFF0 not lifted"),
              std::string::npos);
}

TEST(RunCall, WaysOfEnding) {
    // a stop request makes the next poll end the run with 0, skipping the rest of the body
    bool after_poll = false;
    EXPECT_EQ(run_guest([&] {
                  dos32_quit = 1;
                  dos32_poll();
                  after_poll = true;
              }),
              0);
    EXPECT_FALSE(after_poll);

    // DOS termination with an exit code
    EXPECT_EQ(run_guest([] {
                  // AH = 4Ch selects termination and AL carries the exit code, 7 here.
                  g_eax = 0x4C07;
                  recomp_int(0x21);
              }),
              7);
    EXPECT_EQ(run_guest([] { recomp_int(0x20); }), 0);

    // returning from the entry keeps exit code 0 and says so
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_guest([] {}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("program returned from its entry point"),
              std::string::npos);
}

TEST(RunCall, StopUnwindsThroughNestedFramesRunningTheirDestructors) {
    // Static because a member function of a local class cannot use the enclosing function's
    // automatic variables.
    static int destroyed;
    struct Guard {
        ~Guard() { ++destroyed; }
    };
    destroyed = 0;
    EXPECT_EQ(run_guest([] {
                  Guard outer;
                  [] {
                      Guard inner;
                      g_eax = 0x4C03;
                      recomp_int(0x21);
                      ADD_FAILURE() << "resumed after termination";
                  }();
              }),
              3);
    EXPECT_EQ(destroyed, 2);
}

// The first run changes vectors, descriptors, the interrupt mask, a register and memory, then ends
// by termination, so the second also shows that leaving early does not skip the reset.
TEST(RunCall, LaterRunStartsFromThePowerOnState) {
    run_guest([] {
        pmvec[8].off = 0x1234;
        sel[100] = {0x5555, 0x10, 1};
        pic_mask[0] = 0xFF;
        g_ebx = 0xDEADBEEF;
        wr32(0x00500000, 42);
        g_eax = 0x4C01;
        recomp_int(0x21);
    });
    run_guest([] {
        EXPECT_EQ(pmvec[8].off, 0xFFF00080u);
        EXPECT_EQ(sel[100].present, 0);
        EXPECT_EQ(sel[100].base, 0u);
        EXPECT_EQ(pic_mask[0], 0);
        EXPECT_EQ(g_ebx, 0u);
        EXPECT_EQ(rd32(0x00500000), 0u);  // fresh memory
        EXPECT_EQ(in_irq, 0);
        EXPECT_EQ(g_if, 1);
    });
}

TEST(RunCall, TraceWithoutPortReadsWritesNoPortLine) {
    Dos32Config c = default_config();
    c.trace = 1;
    testing::internal::CaptureStderr();
    run_guest([] { recomp_int(0x20); }, c);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("port"), std::string::npos);
}

}  // namespace
