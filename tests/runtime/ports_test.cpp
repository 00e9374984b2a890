#include <gtest/gtest.h>

#include <string>

#include "pc_fixture.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/pic_pit.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;

// Holds guest time still between reads: the real clock with a host time that does not move.
struct FrozenClock {
    double (*saved)() = dos32_monotonic;
    FrozenClock() {
        dos32_virtual_clock = 0;
        dos32_monotonic = [] { return 1000.0; };
        dos32_clock_read();
    }
    ~FrozenClock() {
        dos32_monotonic = saved;
        dos32_virtual_clock = 1;
    }
};

TEST(PicPorts, MasksAndTheRegisterReadCommand) {
    run_guest([] {
        recomp_out8(0x21, 0x02);
        recomp_out8(0xA1, 0x80);
        EXPECT_EQ(recomp_in8(0x21), 0x02);
        EXPECT_EQ(recomp_in8(0xA1), 0x80);
        EXPECT_EQ(pic_mask[0], 0x02);
        pmvec[9].off = 0x07000400;  // any installed vector: the mask decides first
        EXPECT_EQ(dos32_irq(1), 0);

        pic_isr[0] = 0x05;
        pic_isr[1] = 0x40;
        recomp_out8(0x20, 0x20);  // end of interrupt: no effect
        EXPECT_EQ(pic_isr[0], 0x05);
        EXPECT_EQ(recomp_in8(0x20), 0);  // the request register reads as 0
        recomp_out8(0x20, 0x0B);
        EXPECT_EQ(recomp_in8(0x20), 0x05);
        EXPECT_EQ(recomp_in8(0xA0), 0);  // each controller selects for itself
        recomp_out8(0xA0, 0x0B);
        EXPECT_EQ(recomp_in8(0xA0), 0x40);
        recomp_out8(0x20, 0x0A);
        EXPECT_EQ(recomp_in8(0x20), 0);
        pic_isr[0] = pic_isr[1] = 0;
        recomp_out8(0x20, 0x0A);
        recomp_out8(0xA0, 0x0A);
    });
}

TEST(PitPorts, CounterReadsRunDownFromTheDivisor) {
    run_guest([] {
        FrozenClock frozen;
        guest_time = 0.5;  // 596,591 timer ticks
        struct Case {
            u32 command, port;
            u32* divisor;
            u32 value;
            u16 count;
        };
        const Case cases[] = {
            {0x00, 0x40, &pit_div, 65536, 58769},  // 65,536 - 596,591 mod 65,536
            {0x00, 0x40, &pit_div, 11932, 9},
            {0x80, 0x42, &pit2_div, 65536, 58769},
            {0x80, 0x42, &pit2_div, 1000, 409},
        };
        for (const Case& c : cases) {
            *c.divisor = c.value;
            recomp_out8(0x43, c.command);
            const u8 lo = recomp_in8(c.port);
            const u8 hi = recomp_in8(c.port);
            EXPECT_EQ(lo | hi << 8, c.count) << c.port << " " << c.value;
        }
        // an odd number of reads leaves the toggle on the high byte; a latch command resets it
        pit_div = pit2_div = 65536;
        EXPECT_EQ(recomp_in8(0x40), 58769 & 0xFF);
        EXPECT_EQ(recomp_in8(0x42), 58769 & 0xFF);  // counter 2 keeps its own toggle
        EXPECT_EQ(recomp_in8(0x40), 58769 >> 8);
        EXPECT_EQ(recomp_in8(0x40), 58769 & 0xFF);
        recomp_out8(0x43, 0x00);
        EXPECT_EQ(recomp_in8(0x40), 58769 & 0xFF);
        EXPECT_EQ(recomp_in8(0x42), 58769 >> 8);
    });
}

// The two bytes of one count come from one moment: a latched count, or the count taken at the
// low-byte read, is held while time moves on before the high byte is read.
TEST(PitPorts, TheHighByteBelongsToTheSameCountAsTheLowByte) {
    run_guest([] {
        FrozenClock frozen;
        pit2_div = 65536;
        guest_time = 0x0100 / kPitClock + 1e-9;  // count 0xFF00: the next tick wraps the low byte
        for (const bool latched : {true, false}) {
            if (latched) recomp_out8(0x43, 0x80);
            const u8 lo = recomp_in8(0x42);
            guest_time += 2 / kPitClock;  // count 0xFEFE now
            const u8 hi = recomp_in8(0x42);
            EXPECT_EQ(lo | hi << 8, 0xFF00) << latched;
            guest_time -= 2 / kPitClock;
        }
        // a latch holds its count until it is read, however late
        recomp_out8(0x43, 0x80);
        guest_time += 100 / kPitClock;
        const u8 lo = recomp_in8(0x42);
        const u8 hi = recomp_in8(0x42);
        EXPECT_EQ(lo | hi << 8, 0xFF00);
    });
}

TEST(PitPorts, DivisorWritesShareOneToggle) {
    Dos32Config config = guest_test::default_config();
    config.trace = 1;
    run_guest(
        [] {
            FrozenClock frozen;
            recomp_out8(0x43, 0x36);
            testing::internal::CaptureStderr();
            recomp_out8(0x40, 0x9C);
            recomp_out8(0x40, 0x2E);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "dos32: PIT 100.0 Hz\n");
            EXPECT_EQ(pit_div, 0x2E9Cu);
            EXPECT_DOUBLE_EQ(pit_next, guest_time + 11932 / kPitClock);

            recomp_out8(0x40, 0x00);
            recomp_out8(0x40, 0x00);
            EXPECT_EQ(pit_div, 65536u);

            // one byte to 40h, one to 42h: the second completes counter 2's divisor over the
            // low byte it had
            pit2_div = 0x1234;
            testing::internal::CaptureStderr();
            recomp_out8(0x40, 0x55);
            recomp_out8(0x42, 0x0A);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(pit2_div, 0x0A34u);
            EXPECT_EQ(pit_div & 0xFF, 0x55u);

            // a low byte of 0 over a divisor of 65,536 leaves no divisor of 0 to read against
            recomp_out8(0x43, 0x36);
            pit_div = 65536;
            recomp_out8(0x40, 0x00);
            EXPECT_EQ(pit_div, 65536u);
            recomp_in8(0x40);
            recomp_out8(0x40, 0x01);
            EXPECT_EQ(pit_div, 0x100u);
        },
        config);
}

int retrace_calls, poll_calls;

TEST(RetracePort, RetraceLastsTheFirstFivePercentOfEachPeriod) {
    dos32_on_retrace = [] { ++retrace_calls; };
    run_guest([] {
        guest_time = 10.0 / 70 - 0.0002;  // 200 us before a period boundary
        dos32_poll();
        retrace_calls = 0;
        int retrace_reads = 0, first_retrace = -1;
        for (int i = 0; i < 14286; ++i) {  // one period at one microsecond a read
            if (recomp_in8(0x3DA) == 0x09) {
                ++retrace_reads;
                if (first_retrace < 0) first_retrace = i;
            }
        }
        EXPECT_NEAR(first_retrace, 200, 2);
        // 0.714 ms, of which the poll step of every 201st read takes one microsecond
        EXPECT_NEAR(retrace_reads, 714 * 201 / 202, 2);
        EXPECT_EQ(retrace_calls, 1);
        EXPECT_EQ(recomp_in8(0x3BA) & 0xF6, 0);  // the monochrome status port reads the same
    });
    dos32_on_retrace = nullptr;
}

TEST(RetracePort, EveryTwoHundredFirstReadPolls) {
    dos32_on_poll = [] { ++poll_calls; };
    run_guest([] {
        spin = 0;
        poll_calls = 0;
        for (int i = 0; i < 200; ++i) recomp_in8(0x3DA);
        EXPECT_EQ(poll_calls, 0);
        recomp_in8(0x3DA);
        EXPECT_EQ(poll_calls, 1);
        for (int i = 0; i < 402; ++i) recomp_in8(0x3DA);
        EXPECT_EQ(poll_calls, 3);
    });
    dos32_on_poll = nullptr;
}

TEST(KeyboardControllerPorts, StatusDataSpeakerAndGamePort) {
    run_guest([] {
        EXPECT_EQ(recomp_in8(0x64), 0x1C);
        dos32_key(0x1E, 1);
        EXPECT_EQ(recomp_in8(0x64), 0x1D);
        dos32_poll();
        EXPECT_EQ(recomp_in8(0x64), 0x1C);
        EXPECT_EQ(recomp_in8(0x60), 0x1E);
        EXPECT_EQ(recomp_in8(0x61), 0x20);
        EXPECT_EQ(recomp_in8(0x201), 0xF0);
    });
}

u8 hook_value;
int hook_in(u32 port, u8* v) {
    if (port != 0x2F8) return 0;
    *v = hook_value;
    return 1;
}
int hook_out(u32 port, u8) {
    return port == 0x2F9;
}

TEST(UnservedPorts, SoundCardsAreSilentAbsentHardwareAndOthersReportOnce) {
    run_guest([] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(recomp_in8(0x388), 0xFF);
        EXPECT_EQ(recomp_in8(0x22E), 0xFF);
        recomp_out8(0x331, 0x3F);
        recomp_out8(0x220, 0x01);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        g_cur_func = 0x00401234;
        testing::internal::CaptureStderr();
        EXPECT_EQ(recomp_in8(0x3D4), 0xFF);
        EXPECT_EQ(recomp_in8(0x3D4), 0xFF);
        recomp_out8(0x2FF, 5);
        recomp_out8(0x2FF, 5);
        recomp_out8(0x2FF, 6);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: unhandled in 0x3d4 0 (from 0x00401234)\n"
                  "dos32: unhandled out 0x2ff 0x5 (from 0x00401234)\n"
                  "dos32: unhandled out 0x2ff 0x6 (from 0x00401234)\n");

        dos32_port_in = hook_in;
        dos32_port_out = hook_out;
        hook_value = 0x42;
        testing::internal::CaptureStderr();
        EXPECT_EQ(recomp_in8(0x2F8), 0x42);
        recomp_out8(0x2F9, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        dos32_port_in = nullptr;
        dos32_port_out = nullptr;
    });
}

TEST(PortForms, WordDwordAndStringAccessSplitIntoBytes) {
    run_guest([] {
        recomp_out16(0x3C8, 0x2A05);  // 05h to 3C8h, then 2Ah to 3C9h
        EXPECT_EQ(dac[5][0], 0x2A);
        recomp_out32(0x3C4, 0x07AA5503);  // index 3, data 55h, 3C6h ignored, read index 7
        EXPECT_EQ(seq[3], 0x55);
        dac[7][0] = 1, dac[7][1] = 2;
        EXPECT_EQ(recomp_in16(0x3C8), 0x0100u | 5);  // write index 5, then the red of entry 7
        const u32 before = dos32_port_reads(0x3C9);
        const u32 dword = recomp_in32(0x3C7);  // 3C7h to 3CAh, lowest first
        EXPECT_EQ(dword & 0xFFFFFF, 0x020503u);
        EXPECT_EQ(dos32_port_reads(0x3C9), before + 1);

        const u32 buf = 0x00300000;
        for (u32 i = 0; i < 6; ++i) wr8(buf + i, static_cast<u8>(10 + i));
        recomp_out8(0x3C8, 20);
        recomp_outs(0x3C9, buf, 1, 6, 1);
        EXPECT_EQ(dac[20][0], 10);
        EXPECT_EQ(dac[21][2], 15);
        // two-byte elements go to the port and the one after it, as index-and-data words
        wr16(buf + 8, 0x0F02);
        wr16(buf + 10, 0x3304);
        recomp_outs(0x3C4, buf + 10, 2, 2, -1);
        EXPECT_EQ(seq[4], 0x33);
        EXPECT_EQ(seq[2], 0x0F);
        // a backward REP INS fills each element at ascending addresses, then steps down
        recomp_out8(0x3C7, 20);
        recomp_ins(0x3C9, buf + 0x103, 3, 2, -1);
        EXPECT_EQ(rd8(buf + 0x103), 10);
        EXPECT_EQ(rd8(buf + 0x105), 12);
        EXPECT_EQ(rd8(buf + 0x100), 13);
        EXPECT_EQ(rd8(buf + 0x102), 15);
        const u32 reads = dos32_port_reads(0x3C9);
        recomp_ins(0x3C9, buf, 1, 0, 1);
        recomp_ins(0x3C9, buf, 0, 5, 1);
        recomp_outs(0x3C9, buf, -1, 5, 1);
        EXPECT_EQ(dos32_port_reads(0x3C9), reads);
    });
}

TEST(PitPorts, ANewRunStartsWithThePowerOnTimer) {
    run_guest([] {
        recomp_out8(0x43, 0xB6);
        recomp_out8(0x42, 0x10);
        recomp_out8(0x42, 0x20);
        recomp_out8(0x40, 0x01);  // toggle left half-way
        recomp_in8(0x40);
        recomp_out8(0x21, 0xFF);
    });
    run_guest([] {
        EXPECT_EQ(pit2_div, 65536u);
        EXPECT_EQ(pit_div, 65536u);
        EXPECT_EQ(pit_lohi, 0u);
        EXPECT_EQ(pit_latch, 0u);
        EXPECT_EQ(pit_mode_byte, 0u);
        EXPECT_EQ(pic_mask[0], 0);
        EXPECT_EQ(spin, 0u);
    });
}

}  // namespace
