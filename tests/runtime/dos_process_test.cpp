/*
 * Exercises the DOS and BIOS process services from inside guest runs: console, version queries,
 * interrupt vectors, memory blocks, exec, termination, clocks and tracing. The bodies issue
 * interrupts through call() and check the returned registers, captured output or the shared tables
 * pmvec, heap and sel. Expected selectors and addresses are exact, so the memory test depends on
 * the order of its own allocations. Hooks and the keyboard buffer are process-wide, so TearDown
 * resets them before the base fixture cleans up.
 */
#include "runtime/dos_process.h"

#include <cstring>
#include <ctime>
#include <string>

#include "dos_guest_fixture.h"
#include "runtime/bios_keyboard.h"
#include "runtime/cpu_state.h"
#include "runtime/dos_heap.h"
#include "runtime/guest_time.h"

namespace dostest {
namespace {

class DosProcess : public DosTest {
   protected:
    void TearDown() override {
        dos32_on_exec = nullptr;
        dos32_on_poll = nullptr;
        bios_kb_reset();
        DosTest::TearDown();
    }
};

// Packs the last two decimal digits into one byte, tens in the high nibble: 59 becomes 5 * 16 + 9
// = 0x59. Hundreds are dropped, so a year has to be passed in two halves.
u32 bcd(int v) {
    return static_cast<u32>(v / 10 % 10 * 16 + v % 10);
}

TEST_F(DosProcess, UnservedFunctionsFailOnceReported) {
    run([&] {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
            for (u32 axv : {0x0000u, 0x0100u, 0x3A00u}) {
                const dos32_regs r = call(0x21, regs(0xABCD0000 | axv));
                EXPECT_TRUE(cf(r)) << std::hex << axv;
                // Only AX is replaced by error 1; the 0xABCD pattern shows that the upper half of
                // EAX survives.
                EXPECT_EQ(r.eax, 0xABCD0001u) << std::hex << axv;
            }
        }
        // an interrupt nobody serves changes nothing
        dos32_regs in = regs(0x1234, 5, 6, 7);
        const dos32_regs out = call(0x05, in);
        // Comparing the whole record catches a change in any register, flag or selector, including
        // a carry set as an error.
        EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
        call(0x05, in);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("dos32: unhandled int 21h 0 0 (from 0x"), std::string::npos) << log;
        EXPECT_NE(log.find("dos32: unhandled int 21h 0x1 0 (from 0x"), std::string::npos) << log;
        EXPECT_NE(log.find("dos32: unhandled int 0x5 0x1234 (from 0x"), std::string::npos) << log;
        size_t lines = 0;
        for (char c : log) lines += c == '\n';
        // Eight calls leave four lines: the three INT 21h functions and INT 5 are each logged on
        // first use only.
        EXPECT_EQ(lines, 4u) << log;
    });
}

TEST_F(DosProcess, ConsoleInput) {
    run([&] {
        bios_key(0x1E);  // 'a' pressed
        // Peeking leaves the key queued, so the AH=08h read further down must return this same
        // character.
        const u16 key = bios_kb_peek();
        ASSERT_NE(key, 0);
        dos32_regs r = call(0x21, regs(0x0600, 0, 0, 0xFF));
        // The zero flag reports "nothing there" although a key is waiting, and the key must stay
        // queued for the calls that follow.
        EXPECT_TRUE(r.eflags & 0x40);  // no character, ever
        EXPECT_EQ(r.eax & 0xFF, 0u);
        r = call(0x21, regs(0x0B00));
        EXPECT_EQ(r.eax & 0xFF, 0xFFu);
        r = call(0x21, regs(0x0800));
        EXPECT_EQ(r.eax & 0xFF, key & 0xFFu);
        EXPECT_EQ(call(0x21, regs(0x0B00)).eax & 0xFF, 0u);

        // an empty buffer: AH=07h drives the poll step until a key arrives
        static int polls;
        // The hook is a lambda without captures, so whatever it shares with the body has to be
        // static.
        static u16 queued;
        polls = 0;
        dos32_on_poll = [] {
            // Only the third poll queues a key; earlier and later ones return here, so the buffer
            // is empty again after the read.
            if (++polls != 3) return;
            bios_key(0x2C);  // 'z' pressed
            queued = bios_kb_peek();
        };
        r = call(0x21, regs(0x0700));
        EXPECT_EQ(r.eax & 0xFF, queued & 0xFFu);
        EXPECT_GE(polls, 3);
        EXPECT_TRUE(bios_kb_empty());

        // a host that throttles polling guests lets guest time pass first
        dos32_virtual_clock = 1;
        dos32_kbhit_idle = 0.25;
        const double before = guest_time;
        EXPECT_EQ(call(0x21, regs(0x0B00)).eax & 0xFF, 0u);
        // One empty status check must move guest time by at least the idle amount.
        EXPECT_GE(guest_time - before, 0.25);
        // Neither TearDown touches these two globals, so the body puts them back itself.
        dos32_kbhit_idle = 0;
        dos32_virtual_clock = 0;
    });
}

TEST_F(DosProcess, ConsoleOutput) {
    run([&] {
        // The dollar sign ends an AH=09h string and is not printed itself, so nothing from it
        // onwards may reach stdout.
        put_text(kPathAt, "shown$hidden");
        testing::internal::CaptureStdout();
        call(0x21, regs(0x0900, 0, 0, kPathAt));
        call(0x21, regs(0x0200, 0, 0, '!'));
        // AH=06h prints DL unless it is FFh, the value that asks for input in the test above.
        call(0x21, regs(0x0600, 0, 0, '?'));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown!?");
    });
}

TEST_F(DosProcess, VersionDrivesAndSmallAnswers) {
    run([&] {
        // want_eax covers all 32 bits, so the rows also fix which parts of EAX survive: AH=19h
        // changes AL alone (0x1900 to 0x1902), while INT 11h replaces AX and keeps the 0x1234
        // above it.
        const struct {
            u32 n, eax, edx;
            u32 want_eax;
        } cases[] = {
            {0x21, 0xFFFF3000, 0, 0xFFFF0006},  // DOS 6.00
            {0x21, 0x0E00, 0, 0x0E1A},          // 26 drives
            {0x21, 0x1900, 0, 0x1902},          // drive C:
            {0x21, 0x2B00, 0, 0x2B00},          // set date succeeds
            {0x11, 0x12345678, 0, 0x12344026},  // equipment
            {0x12, 0, 0, 0x0280},               // 640 KiB
            {0x2F, 0x1600, 0, 0x1600},          // no Windows
            {0x2F, 0x1680, 0, 0x1600},          // time slice released
        };
        for (const auto& c : cases) {
            const dos32_regs r = call(c.n, regs(c.eax, 0, 0, c.edx));
            EXPECT_EQ(r.eax, c.want_eax) << std::hex << c.n << " " << c.eax;
        }
        dos32_regs r = call(0x21, regs(0x3000, 0xFFFF1111, 0xFFFF2222));
        EXPECT_EQ(r.ebx, 0xFFFF0000u);
        EXPECT_EQ(r.ecx, 0xFFFF0000u);
        r = call(0x21, regs(0x3301, 0, 0, 0x01));
        EXPECT_EQ(r.edx & 0xFF, 0u);
        r = call(0x2F, regs(0x1687));
        // AX = 0 says a DPMI host is present, bit 0 of BX that it runs 32-bit programs. DX holds
        // the version as two bytes, 0x00 and 0x5A = 90, for 0.90.
        EXPECT_EQ(ax(r), 0u);
        EXPECT_EQ(r.ebx & 0xFFFF, 1u);
        EXPECT_EQ(r.ecx & 0xFF, 4u);
        EXPECT_EQ(r.edx & 0xFFFF, 0x005Au);
        r = call(0x15, regs(0x2401));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(r.eax >> 8 & 0xFF, 0x86u);
        EXPECT_TRUE(cf(call(0x4B, regs(0x8102))));
        EXPECT_EQ(call(0x21, regs(0x6200)).ebx & 0xFFFF, 0x24u);
        dos32_regs rm = regs(0x6200);
        rm.real_mode = 1;
        // The same function answers with a selector in protected mode but with a paragraph segment
        // once real_mode is set.
        EXPECT_EQ(call(0x21, rm).ebx & 0xFFFF, 0x10u);
    });
}

TEST_F(DosProcess, ExtenderCheckLoadsTheNullSelectorIntoGs) {
    run([&] {
        // GS starts with a non-null selector, so that both leaving it alone and clearing it can be
        // observed.
        recomp_set_seg(kSegGS, kFlatDataSelector);
        dos32_regs r = call(0x21, regs(0xFF00, 0, 0, 0x0077));
        EXPECT_EQ(ax(r), 0xFF00u);
        EXPECT_EQ(g_seg_gs, kFlatDataSelector);
        r = call(0x21, regs(0xFF00, 0, 0, 0x0078));
        EXPECT_EQ(ax(r), 0xFF01u);
        // The selector and its cached base must change together, or GS accesses would keep using
        // the old base.
        EXPECT_EQ(g_seg_gs, 0);
        EXPECT_EQ(g_gs_base, 0u);
    });
}

TEST_F(DosProcess, InterruptVectors) {
    run([&] {
        dos32_regs r = regs(0x2508, 0, 0, 0x00401234);
        // A selector other than the flat default proves that the handler's segment is taken from
        // DS.
        r.ds = 0x0170;
        call(0x21, r);
        EXPECT_EQ(pmvec[8].off, 0x00401234u);
        EXPECT_EQ(pmvec[8].sel, 0x0170);
        // through the guest path, ES is loaded with the selector
        g_eax = 0x3508;
        // recomp_int works on the guest register globals instead of a record, so the results are
        // read from g_ebx and g_seg_es.
        recomp_int(0x21);
        EXPECT_EQ(g_ebx, 0x00401234u);
        EXPECT_EQ(g_seg_es, 0x0170);
    });
}

TEST_F(DosProcess, MemoryBlocks) {
    run([&] {
        dos32_regs r = call(0x21, regs(0x4800, 0));
        ASSERT_FALSE(cf(r));
        const u32 selector = ax(r);
        // 0x0207 is entry 64: 64 * 8 + 7, with the table and privilege bits in the low three.
        EXPECT_EQ(selector, 0x0207u);
        EXPECT_EQ(recomp_sel_base(selector), 0x1000000u);
        EXPECT_EQ(heap.blocks[0].length, 16u);  // BX = 0 takes 16 bytes
        r = call(0x21, regs(0x4800, 2));
        EXPECT_EQ(recomp_sel_base(ax(r)), 0x1000010u);
        // A limit is the last valid offset: two paragraphs are 32 bytes, so 31.
        EXPECT_EQ(sel[ax(r) >> 3].limit, 31u);
        // resize always succeeds and changes nothing
        r = regs(0x4A00, 0x1000);
        r.es = static_cast<u16>(selector);
        EXPECT_FALSE(cf(call(0x21, r)));
        EXPECT_EQ(heap.blocks[0].length, 16u);
        r = regs(0x4900);
        r.es = static_cast<u16>(selector);
        EXPECT_FALSE(cf(call(0x21, r)));
        EXPECT_EQ(heap.count, 1);
        // Freeing the first block closes the gap in the list, so the second block is now at index
        // 0.
        EXPECT_EQ(heap.blocks[0].start, 0x1000010u);
        r = call(0x21, regs(0x4800, 0xFFFF));  // 1 MiB fits; the whole arena never does
        EXPECT_FALSE(cf(r));
        // Each block is 16 bytes short of 1 MiB, so the 64 MiB arena runs out well before 80
        // rounds; the bound only stops a loop that would never fail.
        for (int i = 0; i < 80 && !cf(r); ++i) r = call(0x21, regs(0x4800, 0xFFFF, 0));
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 8u);
        EXPECT_EQ(r.ebx & 0xFFFF, 0u);
    });
}

// Filled by the exec hook, which cannot capture locals. Assigning to a string copies the text, so
// the checks do not depend on the hook's pointers afterwards.
std::string exec_program, exec_tail;

TEST_F(DosProcess, ExecAndReturnCodes) {
    run([&] {
        put_text(kPathAt, "C:\\SETUP.EXE");
        // parameter block at kBufAt: tail pointer at +6 (offset) and +0Ah (selector)
        wr32(kBufAt + 6, kBufAt + 0x100);
        wr16(kBufAt + 0x0A, kFlatDataSelector);
        // The length byte counts the four characters including the carriage return; the hook
        // receives the tail without it.
        wr8(kBufAt + 0x100, 4);
        std::memcpy(dos32_mem(kBufAt + 0x101), " /s\r", 4);
        dos32_regs in = regs(0x4B00, kBufAt, 0, kPathAt);
        dos32_regs r = call(0x21, in);
        // With no hook installed, exec fails with error 2, file not found.
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 2u);
        dos32_on_exec = [](const char* program, const char* tail) {
            exec_program = program;
            exec_tail = tail;
            // The hook's result becomes the child's exit code, which AH=4Dh hands out below.
            return 3;
        };
        r = call(0x21, in);
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(exec_program, "C:\\SETUP.EXE");
        EXPECT_EQ(exec_tail, " /s\r");
        EXPECT_EQ(ax(call(0x21, regs(0x4D00))), 3u);
        // A negative result means the program could not be started, and reads like a missing file.
        dos32_on_exec = [](const char*, const char*) { return -1; };
        r = call(0x21, in);
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 2u);
    });
}

TEST_F(DosProcess, TerminationEndsTheRun) {
    EXPECT_EQ(run([] { call(0x21, regs(0x4C07)); }), 7);
    EXPECT_EQ(run([] {
                  call(0x21, regs(0x4C05));
                  // Reached only if the call returns; termination has to leave the body at once.
                  ADD_FAILURE() << "the run went on after termination";
              }),
              5);
    // INT 20h carries no exit code, so the 9 in AL is ignored.
    EXPECT_EQ(run([] { call(0x20, regs(0x4C09)); }), 0);
}

TEST_F(DosProcess, DateAndTimeComeFromTheGuestClock) {
    run([&] {
        dos32_virtual_clock = 1;
        std::tm tm{};
        // tm is sampled once and compared with all later answers, so the clock must not move on
        // between the calls.
        guest_clock(&tm);
        const dos32_regs date = call(0x21, regs(0x2A00));
        EXPECT_EQ(date.ecx & 0xFFFF, static_cast<u32>(tm.tm_year + 1900));
        EXPECT_EQ(date.edx >> 8 & 0xFF, static_cast<u32>(tm.tm_mon + 1));
        EXPECT_EQ(date.edx & 0xFF, static_cast<u32>(tm.tm_mday));
        EXPECT_EQ(date.eax & 0xFF, static_cast<u32>(tm.tm_wday));
        const dos32_regs time = call(0x21, regs(0x2C00));
        EXPECT_EQ(time.ecx >> 8 & 0xFF, static_cast<u32>(tm.tm_hour));
        EXPECT_EQ(time.ecx & 0xFF, static_cast<u32>(tm.tm_min));
        EXPECT_EQ(time.edx >> 8 & 0xFF, static_cast<u32>(tm.tm_sec));
        // the BIOS clock in packed BCD
        dos32_regs r = call(0x1A, regs(0x0400));
        const int year = tm.tm_year + 1900;
        // Century and year are packed separately: 1998 would give 0x19 << 8 | 0x98 = 0x1998.
        EXPECT_EQ(r.ecx & 0xFFFF, bcd(year / 100) << 8 | bcd(year % 100));
        EXPECT_EQ(r.edx & 0xFFFF, bcd(tm.tm_mon + 1) << 8 | bcd(tm.tm_mday));
        // DL goes in as 0xFF to show that the service clears it; only the seconds in DH remain.
        r = call(0x1A, regs(0x0200, 0, 0, 0xFF));
        EXPECT_EQ(r.ecx & 0xFFFF, bcd(tm.tm_hour) << 8 | bcd(tm.tm_min));
        EXPECT_EQ(r.edx & 0xFFFF, bcd(tm.tm_sec) << 8);
        wr32(kBiosTickAddress, 0x00123456);
        // The tick count is split into CX:DX, and AL goes in as 0xFF so that the zero checked
        // below must come from the service.
        r = call(0x1A, regs(0x00FF));
        EXPECT_EQ(r.ecx & 0xFFFF, 0x0012u);
        EXPECT_EQ(r.edx & 0xFFFF, 0x3456u);
        EXPECT_EQ(r.eax & 0xFF, 0u);
        dos32_virtual_clock = 0;
    });
}

TEST_F(DosProcess, TraceLines) {
    // run_guest copies cfg when the run starts, so tracing has to be switched on before run().
    cfg.trace = 1;
    run([&] {
        testing::internal::CaptureStderr();
        call(0x21, regs(0x3000, 1, 2, 3));
        call(0x21, regs(0x2A00));
        call(0x21, regs(0x2C00));
        call(0x33, regs(0x0003));
        call(0x33, regs(0x0003));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("dos32: int 21h ax=3000 bx=0001 cx=0002 dx=0003 (0x"), std::string::npos)
            << log;
        // The date and time calls are left out of the trace even when it is on.
        EXPECT_EQ(log.find("ax=2A00"), std::string::npos) << log;
        EXPECT_EQ(log.find("ax=2C00"), std::string::npos) << log;
        const std::string first = "dos32: int 33h ax=0003 first use";
        EXPECT_NE(log.find(first), std::string::npos) << log;
        // Searching again from one character past the first hit finds any second line, so the
        // repeated INT 33h call must stay silent.
        EXPECT_EQ(log.find(first, log.find(first) + 1), std::string::npos) << log;
    });
}

}  // namespace
}  // namespace dostest
