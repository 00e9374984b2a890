/*
 * Checks the text that the runtime prints when guest code faults, and the one-line context
 * description drawn from the same register and trace globals. The direct tests fill those globals
 * through set_registers() and call the reporter with stderr captured, so the wording and layout
 * can be compared without a real fault. The last test makes real accesses outside guest memory in
 * child processes, and matches both the exit code and the report left on stderr.
 */
#include "runtime/fault.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dos_guest_fixture.h"
#include "runtime/cpu_state.h"

namespace dostest {
namespace {

class FaultReport : public DosTest {};

// Leaves g_icall_trace_idx at 3, one past the newest entry, so a report that walks backwards lists
// 00401002 first and 00401000 last.
void set_registers() {
    g_cur_func = 0x00412345;
    g_eax = 1, g_ebx = 2, g_ecx = 3, g_edx = 4, g_esi = 5, g_edi = 6, g_ebp = 7;
    g_icall_trace_idx = 0;
    for (u32 i = 0; i < 3; ++i) {
        g_icall_trace[i] = 0x00401000 + i;
        g_icall_from[i] = 0x00402000 + i;
        ++g_icall_trace_idx;
    }
}

std::string report(const void* address, i32 access) {
    testing::internal::CaptureStderr();
    fault_report("Segmentation fault", address, access);
    return testing::internal::GetCapturedStderr();
}

TEST_F(FaultReport, ListsFunctionRegistersIndirectCallsAndStack) {
    run([&] {
        set_registers();
        g_esp = 0xFF0;  // the first four words lie below 0x1000
        // Word i holds 0xA0 + i. Word 4 lies at 0xFF0 + 16 = 0x1000, so A4 is the first value
        // shown. The line break before word 0 is skipped along with words 0 to 3, which puts A4 to
        // A7 right behind the heading, and word 8 opens the next row.
        for (u32 i = 0; i < 16; ++i) wr32(0xFF0 + 4 * i, 0xA0 + i);
        const std::string text = report(g_mem_base + 0x10000000, 1);
        EXPECT_EQ(
            text,
            "\ndos32: guest fault Segmentation fault in sub_00412345 at guest 10000000 (read)\n"
            "  eax=00000001 ebx=00000002 ecx=00000003 edx=00000004 esi=00000005 "
            "edi=00000006 ebp=00000007 esp=00000FF0\n"
            "  last indirect calls (newest first):\n"
            "    00401002 from 00402002\n"
            "    00401001 from 00402001\n"
            "    00401000 from 00402000\n"
            "  guest stack: 000000A4 000000A5 000000A6 000000A7"
            "\n    000000A8 000000A9 000000AA 000000AB 000000AC 000000AD 000000AE 000000AF\n");
    });
}

TEST_F(FaultReport, AddressPartByAccessKind) {
    run([&] {
        set_registers();
        g_icall_trace_idx = 0;
        g_esp = 0x0FFFFFF0;  // words that would reach past the window are left out
        // Access 1 means a read, 2 a write and -1 an address whose access kind is not known. With
        // 0 the address part is dropped even though a pointer is passed.
        const struct {
            const void* address;
            i32 access;
            const char* part;
        } cases[] = {
            {g_mem_base + 0x10000000, 1, " at guest 10000000 (read)\n"},
            {g_mem_base + 0xE0400000, 2, " at guest E0400000 (write)\n"},
            {g_mem_base + 0x1234, -1, " at guest 00001234\n"},
            {g_mem_base + 0x1234, 0, "sub_00412345\n"},
        };
        for (const auto& c : cases) {
            const std::string text = report(c.address, c.access);
            EXPECT_NE(text.find(c.part), std::string::npos) << text;
            // With the trace index at 0 the heading of the call list is still printed, followed
            // directly by the stack.
            EXPECT_NE(text.find("  last indirect calls (newest first):\n  guest stack:"),
                      std::string::npos)
                << text;
        }
        // A null pointer does not translate to a guest address, so the report labels it as a host
        // address.
        EXPECT_NE(report(nullptr, 1).find(" at host "), std::string::npos);
        const std::string last = report(nullptr, 0);
        EXPECT_EQ(last.find(" at "), std::string::npos);
        // From 0x0FFFFFF0 just four words fit below 0x10000000, so the dump ends after one short
        // row.
        EXPECT_NE(last.find("guest stack:\n    00000000 00000000 00000000 00000000\n"),
                  std::string::npos)
            << last;
    });
}

TEST_F(FaultReport, DescribeContext) {
    run([&] {
        set_registers();
        g_esp = 0x1000;
        const std::string want =
            "guest sub_00412345: eax=00000001 ebx=00000002 ecx=00000003 edx=00000004 "
            "esi=00000005 edi=00000006 ebp=00000007 esp=00001000; indirect calls: "
            "00401002<00402002 00401001<00402001 00401000<00402000";
        char small[64];
        // The result is the number of characters stored without the terminator, not the length
        // that was wanted: 64 bytes give 63.
        EXPECT_EQ(dos32_describe_context(small, sizeof small), 63);
        EXPECT_EQ(std::string(small), want.substr(0, 63));  // and no indirect call
        char big[512];
        const int n = dos32_describe_context(big, sizeof big);
        EXPECT_EQ(std::string(big), want);
        EXPECT_EQ(n, static_cast<int>(want.size()));
        EXPECT_EQ(dos32_describe_context(nullptr, 10), 0);
        EXPECT_EQ(dos32_describe_context(big, 0), 0);
        // at most six calls
        g_icall_trace_idx = 200;
        const std::string six(big,
                              static_cast<std::size_t>(dos32_describe_context(big, sizeof big)));
        // One '<' stands in each listed call, so counting them counts the calls.
        EXPECT_EQ(std::count(six.begin(), six.end(), '<'), 6);
    });
}

void read_outside() {
    g_cur_func = 0x00400000;
    g_eax = 0xCAFE;
    g_icall_trace[0] = 0x00405555, g_icall_from[0] = 0x00400000, g_icall_trace_idx = 1;
    // A push by hand: 12345678 becomes the first word of the dump, and the word that was on top of
    // the stack before it comes second.
    g_esp -= 4;
    wr32(g_esp, 0x12345678);
    // Storing the value in a volatile variable keeps the compiler from dropping the read as
    // unused.
    volatile u32 v = rd32(0x10000000);
    (void)v;
}

void write_outside() {
    g_cur_func = 0x00400000;
    wr32(0xE0400000, 1);
}

TEST_F(FaultReport, DeliberateGuestFaultEndsTheProcessWithTheReport) {
    // The threadsafe style starts the test program anew for the child, so the fault happens in a
    // fresh process and not in a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ExitedWithCode needs a regular exit with code 3. A process killed by the signal itself would
    // not match.
    EXPECT_EXIT(run(read_outside), testing::ExitedWithCode(3),
                "guest fault .* in sub_00400000 at guest 10000000 \\(read\\)\n"
                "  eax=0000CAFE .*\n"
                "  last indirect calls \\(newest first\\):\n"
                "    00405555 from 00400000\n"
                "  guest stack:\n    12345678 DEAD0000");
    EXPECT_EXIT(run(write_outside), testing::ExitedWithCode(3),
                "in sub_00400000 at guest E0400000 \\(write\\)");
}

}  // namespace
}  // namespace dostest
