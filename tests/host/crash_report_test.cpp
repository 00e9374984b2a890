/*
 * Checks the text of crash reports and the helpers behind it without causing a real crash. The
 * format tests fill a crash_report_t by hand and compare the resulting text. Others cover the dump
 * file name derived from the session log and the naming of code addresses from the process's
 * memory mappings, which load_maps reads before describe and find_mapping are asked. The last one
 * writes a whole report from a made-up register context in a forked child.
 */
#include "host/platform/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "host/platform/crash_internal.h"
#include "host/platform/logger.h"
#include "host/temp_dir.h"

namespace {

std::string Format(const crash_report_t& r) {
    static char out[16384];
    size_t n = crash_report_format(&r, out, sizeof out);
    // The returned length must not count the terminating zero.
    EXPECT_EQ(n, std::strlen(out));
    return std::string(out, n);
}

}  // namespace

TEST(CrashReportFormat, ASignalReport) {
    crash_report_t r{};
    r.product = "0.1.0";
    // 90061000 ms is 90061 s, that is 25 hours, 1 minute and 1 second; hours run past 24 instead
    // of turning into days.
    r.uptime_ms = 90061000;
    r.signal = 11;
    r.signal_code = 2;
    r.address = 0x401000;
    r.has_fault_address = 1;
    r.fault_address = 0xdead;
    r.thread_id = 12;
    r.process_id = 10;
    r.extra_text = "Guest: x";
    EXPECT_EQ(Format(r),
              "============================================================\nCRASH REPORT\n"
              "============================================================\n"
              "Fatal error\n"
              "Product: Mirebrook Ravudiduze 0.1.0\n"
              "Uptime: 25:01:01\n"
              "Signal: 11 (SIGSEGV), code 2\n"
              "Instruction address: 0x0000000000401000\n"
              "Faulting module: unknown\n"
              "Referenced address: 0x000000000000DEAD\n"
              "Thread ID: 12\n"
              "Process ID: 10\n"
              "Guest: x\n");
    r.signal = 31;
    r.has_fault_address = 0;
    // Extra text that already ends in a newline does not get another, unlike "Guest: x" above.
    r.extra_text = "ends\n";
    std::string other = Format(r);
    EXPECT_NE(other.find("Signal: 31 (unknown), code 2\n"), std::string::npos);
    EXPECT_EQ(other.find("Referenced"), std::string::npos);
    EXPECT_EQ(other.substr(other.size() - 5), "ends\n");
}

TEST(CrashReportFormat, AnExceptionReportWithItsParameters) {
    crash_report_t r{};
    r.title = "Windows exception";
    r.exception_code = 0xC0000005u;
    r.exception_flags = 1;
    r.address = 0x10;
    r.module = "game.exe+0x10";
    r.parameter_count = 2;
    // For an access violation the first parameter is the kind of access, 1 being a write, and the
    // second is the address touched. They supply the last two lines of the expected text.
    r.parameters[0] = 1;
    r.parameters[1] = 0x20;
    std::string text = Format(r);
    EXPECT_NE(
        text.find(
            "Windows exception\nProduct: Mirebrook Ravudiduze unknown\nUptime: 00:00:00\n"
            "Exception code: 0xC0000005 (ACCESS_VIOLATION)\nException address: 0x0000000000000010\n"
            "Exception flags: 0x00000001\nFaulting module: game.exe+0x10\nException parameters: 2\n"
            "  parameter[0]: 0x0000000000000001\n  parameter[1]: 0x0000000000000020\n"
            "Memory access: write\nReferenced address: 0x0000000000000020\n"),
        std::string::npos)
        << text;
    r.parameters[0] = 5;
    // The count is cut to 15, so the last index printed is 14. A code without a known name appears
    // as a bare number.
    r.parameter_count = 40;
    r.exception_code = 0x12345678u;
    text = Format(r);
    EXPECT_NE(text.find("Exception code: 0x12345678\n"), std::string::npos);
    EXPECT_NE(text.find("Exception parameters: 15\n"), std::string::npos);
    EXPECT_NE(text.find("  parameter[14]: "), std::string::npos);
    EXPECT_EQ(text.find("Memory access"), std::string::npos);
}

TEST(CrashReportFormat, StaysInsideItsBuffer) {
    crash_report_t r{};
    r.signal = 6;
    // Without a buffer or with size 0 nothing is written and the length is 0.
    EXPECT_EQ(crash_report_format(&r, nullptr, 100), 0u);
    char tiny[1] = {'x'};
    EXPECT_EQ(crash_report_format(&r, tiny, 0), 0u);
    EXPECT_EQ(tiny[0], 'x');
    char small[40];
    // The filler makes a missing terminator visible. Of 40 bytes one is kept for the zero, so 39
    // characters of the opening 60-character rule fit.
    std::memset(small, '#', sizeof small);
    size_t n = crash_report_format(&r, small, sizeof small);
    EXPECT_EQ(n, 39u);
    EXPECT_EQ(small[39], '\0');
    EXPECT_EQ(std::string(small), std::string(39, '='));
}

TEST(CrashDumpPath, NamesDumpsAfterTheSession) {
    char out[64];
    ASSERT_EQ(crash_dump_path(out, sizeof out, "/logs/mirebrook_007.log", 0), 1);
    EXPECT_STREQ(out, "/logs/mirebrook_007.dmp");
    ASSERT_EQ(crash_dump_path(out, sizeof out, "/logs/mirebrook_007.log", 1), 1);
    EXPECT_STREQ(out, "/logs/mirebrook_007.dmp");
    // Numbers 0 and 1 both give the plain name, and a higher one is appended, so that further
    // dumps of a session do not overwrite the first.
    ASSERT_EQ(crash_dump_path(out, sizeof out, "/logs/mirebrook_007.log", 3), 1);
    EXPECT_STREQ(out, "/logs/mirebrook_007_3.dmp");
    // Only a dot in the last path component counts as the start of the extension, with either
    // slash as separator. Without one, or when the result does not fit the buffer, the function
    // returns 0.
    EXPECT_EQ(crash_dump_path(out, sizeof out, "/a.b/log", 0), 0);
    EXPECT_EQ(crash_dump_path(out, sizeof out, "c:\\a.b\\log", 0), 0);
    EXPECT_EQ(crash_dump_path(out, sizeof out, "nodot", 0), 0);
    EXPECT_EQ(crash_dump_path(out, sizeof out, nullptr, 0), 0);
    EXPECT_EQ(crash_dump_path(out, 10, "/logs/mirebrook_007.log", 0), 0);
}

namespace {

std::string Describe(uint64_t address) {
    char buf[300];
    mb::crash::text_buffer b = mb::crash::text_init(buf, sizeof buf);
    mb::crash::describe(b, address);
    return buf;
}

}  // namespace

TEST(CrashDescribe, NamesFileBackedCodeAndNothingElse) {
    void* anon = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anon, MAP_FAILED);
    // Loaded after the mmap, so that the new page is among the known mappings.
    mb::crash::load_maps();
    // The page is mapped but has no file behind it, so it gets the same answer as the unmapped
    // address 1.
    EXPECT_EQ(Describe(reinterpret_cast<uintptr_t>(anon)), "no module");
    EXPECT_EQ(Describe(1), "no module");
    EXPECT_TRUE(std::regex_match(Describe(reinterpret_cast<uintptr_t>(&std::strlen)),
                                 std::regex("libc\\.so\\.6\\+0x[0-9a-f]+")))
        << Describe(reinterpret_cast<uintptr_t>(&std::strlen));
    EXPECT_TRUE(std::regex_match(Describe(reinterpret_cast<uintptr_t>(&crash_dump_path)),
                                 std::regex("test_host\\+0x[0-9a-f]+")));
    mb::crash::map_entry e;
    // The lookup itself does find the anonymous page; the empty path is what sets it apart from a
    // module.
    ASSERT_EQ(mb::crash::find_mapping(reinterpret_cast<uintptr_t>(anon), e), 1);
    EXPECT_STREQ(e.perms, "r--p");
    EXPECT_EQ(e.start, reinterpret_cast<uintptr_t>(anon));
    EXPECT_EQ(e.path_length, 0u);
    munmap(anon, 4096);
}

TEST(CrashWriteReport, AStackOutsideEveryMappingGivesNone) {
    mbtest::TempDir t;
    std::fflush(nullptr);
    // The log is opened in a child so that the test process's own logger stays untouched.
    pid_t pid = fork();
    if (pid == 0) {
        if (!mb::Log().Open("mirebrook", t.path())) _exit(1);
        static ucontext_t uc;
        std::memset(&uc, 0, sizeof uc);
        // Address 0x10 belongs to no mapping, so the stack scan has nothing to read and must say
        // "none" instead of faulting. The zeroed instruction pointer likewise yields "no module".
        uc.uc_mcontext.gregs[REG_RSP] = 0x10;
        uc.uc_mcontext.gregs[REG_RAX] = 0xabc;
        mb::crash::load_maps();
        // With no signal info the code is printed as 0 and the referenced address is left out.
        mb::crash::write_report(SIGBUS, nullptr, &uc, nullptr, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string report = mbtest::ReadFile(t / "mirebrook_001.crash.txt");
    EXPECT_NE(report.find("Signal: 7 (SIGBUS), code 0\nInstruction address: 0x0000000000000000\n"
                          "Faulting module: no module\nThread ID: "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Native registers: rax=0xabc rbx=0x0"), std::string::npos);
    EXPECT_NE(report.find(" rsp=0x10 "), std::string::npos);
    EXPECT_NE(report.find("Native call stack (code addresses on the stack):\n  none\n" +
                          std::string(60, '=') + "\n"),
              std::string::npos)
        << report;
    // No guard was installed here, so the log holds the report and nothing else.
    EXPECT_EQ(mbtest::ReadFile(t / "mirebrook_001.log"), report);
}
