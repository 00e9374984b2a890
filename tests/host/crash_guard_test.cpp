/*
 * Tests the crash guard by letting child processes really crash and reading what they leave
 * behind. RunCrashing forks, opens a session log in a temporary folder, installs the guard and
 * runs the given body; the parent then waits and collects the wait status, the log and the report
 * file in a Crash. The tests compare the exit code, which for a signal is 128 plus its number, and
 * search the two texts. The case without a session log goes through RunChild instead, since it
 * needs a process in which no log was ever opened.
 */
#include "host/platform/crash_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "host/child_process.h"
#include "host/platform/crash_report.h"
#include "host/platform/logger.h"
#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mbtest::ReadFile;
using mbtest::TempDir;

namespace {

struct Crash {
    int status = -1;  // wait status of the child
    std::string log;
    std::string report;  // the crash report file, empty when missing
    bool has_report = false;
};

const char* OriginalGame() {
    return "Test Release 1.4 (en)";
}
void Context(char* buffer, size_t size) {
    std::snprintf(buffer, size, "Settings: filter=nearest\nGuest: eip=0x1234");
}

// Version, build text, a callback for the original game and the context writer, each of which
// shows up in the report of the first test. Context ends without a newline, and the report adds
// the missing one.
const mb_crash_hooks_t kHooks = {"0.1.0", "built Dec 21 2026 10:00:00", OriginalGame, Context};

// Runs `body` in a forked child that has a session log in `dir` and the crash guard installed.
Crash RunCrashing(const TempDir& dir, std::function<void()> body,
                  const mb_crash_hooks_t* hooks = &kHooks) {
    // Buffered output would be copied into the child by fork and could then be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // 90 means that the log could not be opened and 91 that the body returned without
        // crashing; neither collides with a code the tests expect. _exit keeps the child from
        // running the test program's own exit handlers.
        if (!mb::Log().Open("mirebrook", dir.path())) _exit(90);
        mb_crash_guard_install(hooks);
        body();
        _exit(91);
    }
    Crash c;
    waitpid(pid, &c.status, 0);
    // The folder is new for each test, so the child's session gets number 001.
    fs::path log = dir / "mirebrook_001.log";
    c.log = ReadFile(log);
    c.has_report = fs::exists(dir / "mirebrook_001.crash.txt");
    c.report = ReadFile(dir / "mirebrook_001.crash.txt");
    return c;
}

int ExitCode(const Crash& c) {
    // A child killed by a signal gives a value below -1000, for example -1011 for SIGSEGV. An
    // expected 139 therefore matches only when the process ended through a normal exit with that
    // code, not through the signal's default action.
    return WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1000 - WTERMSIG(c.status);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The pointers themselves are volatile, so the compiler has to load them at run time and cannot
// reason from the null value and drop the faulting read.
volatile int* volatile g_null = nullptr;
const char* volatile g_null_text = nullptr;

[[gnu::noinline]] void ReadNull() {
    (void)*g_null;
}

// Volatile, so the compiler cannot work out where the recursion ends. At 4 KB or more per level, 1
// << 30 levels would need 4 TiB, and the stack runs out long before that.
volatile int g_depth_limit = 1 << 30;
volatile size_t g_sink = 0;

// Each frame holds a 4096-byte buffer that must really be written. Adding pad[0] after the inner
// call keeps the call from being a tail call, which could be turned into a loop that uses no
// stack.
[[gnu::noinline]] int Recurse(int depth) {
    volatile char pad[4096];
    pad[0] = char(depth);
    if (depth >= g_depth_limit) return pad[0];
    return Recurse(depth + 1) + pad[0];
}

}  // namespace

TEST(CrashGuard, ASegfaultLeavesEmergencyLinesAReportAndExitStatus139) {
    TempDir t;
    Crash c = RunCrashing(t, ReadNull);
    ASSERT_EQ(ExitCode(c), 139) << c.log;
    // rfind with position 0 can match only at the very start, so this checks that the line is the
    // first one in the log.
    EXPECT_EQ(
        c.log.rfind(
            "Crash diagnostics: report and crash.txt next to this log (no minidump on Linux)\n", 0),
        0u);
    // Signal code 1 is SEGV_MAPERR, hence "unmapped memory". The module is the test binary because
    // ReadNull itself does the faulting read.
    std::regex emergency(
        "CRASH: SIGSEGV \\(signal 11, code 1\\)\n"
        "  rip 0x[0-9a-f]+ = test_host\\+0x[0-9a-f]+\n"
        "  fault address 0x0: unmapped memory\n"
        "  thread [0-9]+, 0 s after start\n");
    EXPECT_TRUE(std::regex_search(c.log, emergency)) << c.log;
    ASSERT_TRUE(c.has_report);
    // The report in the log and in the file beside it are the same text.
    EXPECT_NE(c.log.find(c.report), std::string::npos);
    // The report is checked in fragments because addresses, register values and thread numbers
    // differ from run to run.
    const char* lines[] = {
        "============================================================\nCRASH REPORT\n"
        "============================================================\nLinux fatal signal\n",
        "\nProduct: Mirebrook Ravudiduze 0.1.0\nSession: mirebrook_001\nPort build: built Dec 21 "
        "2026 10:00:00\n"
        "Original game: Test Release 1.4 (en)\nUptime: 00:00:00\n",
        "\nSignal: 11 (SIGSEGV), code 1\nInstruction address: 0x",
        "\nFaulting module: test_host+0x",
        "\nReferenced address: 0x0000000000000000\nThread ID: ",
        "\nSettings: filter=nearest\nGuest: eip=0x1234\nNative registers: rax=0x",
        " r15=0x",
        "\nNative call stack (code addresses on the stack):\n  rsp+0x",
    };
    for (const char* l : lines)
        EXPECT_NE(c.report.find(l), std::string::npos) << l << "\n---\n" << c.report;
    // The last 61 characters are the closing rule: 60 equals signs and a newline.
    EXPECT_TRUE(c.report.size() > 60 &&
                c.report.compare(c.report.size() - 61, 61, std::string(60, '=') + "\n") == 0);
    // The exit line is 43 characters long with its newline and must come last, after the report.
    EXPECT_TRUE(
        c.log.size() > 0 &&
        c.log.compare(c.log.size() - 43, 43, "CRASH: the process ends with exit code 139\n") == 0)
        << c.log;
    // Only the crash guard's own lines: no time stamps, no levels.
    EXPECT_EQ(c.log.find("[info]"), std::string::npos);
}

TEST(CrashGuard, AbortIsReportedWithItsReason) {
    TempDir t;
    Crash c = RunCrashing(t, [] { abort(); });
    ASSERT_EQ(ExitCode(c), 134);
    // The log prints the signal code unsigned and the report prints it signed: -6 becomes
    // 4294967296 - 6 = 4294967290.
    EXPECT_NE(c.log.find("CRASH: SIGABRT (signal 6, code 4294967290) [abort() was called]\n"),
              std::string::npos)
        << c.log;
    EXPECT_NE(c.report.find("Reason: abort() was called\n"), std::string::npos);
    EXPECT_NE(c.report.find("Signal: 6 (SIGABRT), code -6\n"), std::string::npos) << c.report;
    // abort() has no faulting address, so the line is left out rather than filled with zero.
    EXPECT_EQ(c.report.find("Referenced address"), std::string::npos);
}

TEST(CrashGuard, WorksOnAnyThread) {
    TempDir t;
    Crash c = RunCrashing(t, [] {
        std::thread th(ReadNull);
        th.join();
    });
    ASSERT_EQ(ExitCode(c), 139);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(c.log, m, std::regex("  thread ([0-9]+), ")));
    EXPECT_NE(m[1].str(), std::to_string(0)) << c.log;
    ASSERT_TRUE(
        std::regex_search(c.report, m, std::regex("Thread ID: ([0-9]+)\nProcess ID: ([0-9]+)\n")));
    // On Linux the main thread's ID equals the process ID, so two different numbers show that the
    // crashing thread was recorded.
    EXPECT_NE(m[1].str(), m[2].str()) << "the crashing thread is not the main thread";
}

TEST(CrashGuard, AStackOverflowIsReportedFromTheAlternateStack) {
    TempDir t;
    // The handler cannot run on the exhausted stack, so any output at all depends on the alternate
    // one. The signal code is left open in the check below.
    Crash c = RunCrashing(t, [] { Recurse(0); });
    ASSERT_EQ(ExitCode(c), 139) << c.log;
    EXPECT_NE(c.log.find("CRASH: SIGSEGV (signal 11, code "), std::string::npos);
    EXPECT_NE(c.log.find("CRASH: the process ends with exit code 139\n"), std::string::npos);
    EXPECT_TRUE(c.has_report);
}

TEST(CrashGuard, TwoThreadsCrashingGiveOneReport) {
    TempDir t;
    Crash c = RunCrashing(t, [] {
        // Both threads spin until the other has arrived, so that their faults come as close
        // together as possible. The loser of that race must not add a second report or exit line.
        std::atomic<int> ready{0};
        auto crash = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
            ReadNull();
        };
        std::thread a(crash), b(crash);
        a.join();
        b.join();
    });
    ASSERT_EQ(ExitCode(c), 139);
    EXPECT_EQ(Count(c.log, "CRASH REPORT"), 1u) << c.log;
    EXPECT_EQ(Count(c.log, "CRASH: SIGSEGV"), 1u);
    EXPECT_EQ(Count(c.log, "the process ends with exit code"), 1u);
}

namespace {
// Used as a context writer, this raises a second signal while the report is still being put
// together.
void RaiseFpe(char*, size_t) {
    raise(SIGFPE);
}
}  // namespace

TEST(CrashGuard, ASecondSignalWhileReportingEndsAtOnce) {
    TempDir t;
    mb_crash_hooks_t hooks = {"0.1.0", nullptr, nullptr, RaiseFpe};
    Crash c = RunCrashing(t, ReadNull, &hooks);
    // The code is that of the second signal, 128 + 8 for SIGFPE. The emergency lines of the first
    // are already in the log by then, whereas the interrupted report never gets there.
    ASSERT_EQ(ExitCode(c), 136) << c.log;
    EXPECT_NE(c.log.find("CRASH: SIGSEGV"), std::string::npos);
    EXPECT_EQ(c.log.find("CRASH REPORT"), std::string::npos);
    EXPECT_NE(c.log.find("CRASH: the process ends with exit code 136\n"), std::string::npos);
}

namespace {
void GuestContext(char* buffer, size_t size) {
    std::snprintf(buffer, size, "Guest: registered later\n");
}
}  // namespace

TEST(CrashGuard, AContextWriterCanBePluggedInAfterInstall) {
    TempDir t;
    Crash c = RunCrashing(t, [] {
        // The later writer replaces the one from kHooks, so the "Settings" line disappears. Its
        // text already ends in a newline, and no blank line follows it.
        mb_crash_guard_set_context(GuestContext);
        ReadNull();
    });
    ASSERT_EQ(ExitCode(c), 139);
    EXPECT_NE(c.report.find("Thread ID: "), std::string::npos);
    EXPECT_NE(c.report.find("\nGuest: registered later\nNative registers:"), std::string::npos)
        << c.report;
    EXPECT_EQ(c.report.find("Settings: filter"), std::string::npos);
}

TEST(CrashGuard, WithoutHooksTheReportSaysUnknown) {
    TempDir t;
    Crash c = RunCrashing(t, ReadNull, nullptr);
    ASSERT_EQ(ExitCode(c), 139);
    // A missing version is spelled out as "unknown", while the optional build and game lines are
    // dropped altogether.
    EXPECT_NE(c.report.find("Product: Mirebrook Ravudiduze unknown\n"), std::string::npos);
    EXPECT_EQ(c.report.find("Port build:"), std::string::npos);
    EXPECT_EQ(c.report.find("Original game:"), std::string::npos);
}

TEST(CrashGuard, ACrashInsideASharedLibraryNamesTheLibrary) {
    TempDir t;
    // The null read happens inside strlen, so the instruction address lies in libc rather than in
    // the test binary. Storing the result in a volatile keeps the call from being removed.
    Crash c = RunCrashing(t, [] { g_sink = std::strlen(g_null_text); });
    ASSERT_EQ(ExitCode(c), 139);
    EXPECT_TRUE(
        std::regex_search(c.log, std::regex("  rip 0x[0-9a-f]+ = libc\\.so\\.6\\+0x[0-9a-f]+\n")))
        << c.log;
    EXPECT_NE(c.report.find("Faulting module: libc.so.6+0x"), std::string::npos);
}

TEST(CrashGuard, ReportHereDescribesACodeInsteadOfASignal) {
    TempDir t;
    // The last argument becomes the exit code as it is, without the 128 added for signals.
    Crash c = RunCrashing(t, [] { mb_crash_guard_report_here("thrown", 0xE06D7363u, 3); });
    ASSERT_EQ(ExitCode(c), 3);
    EXPECT_NE(c.log.find("CRASH: unhandled C++ exception (0xe06d7363) [thrown]\n  rip 0x"),
              std::string::npos)
        << c.log;
    EXPECT_EQ(c.log.find("fault address"), std::string::npos);
    EXPECT_NE(c.report.find("Exception code: 0xE06D7363 (C++ EXCEPTION)\nException address: 0x"),
              std::string::npos)
        << c.report;
    EXPECT_NE(c.report.find("Exception flags: 0x00000000\n"), std::string::npos);
    EXPECT_NE(c.report.find("Exception parameters: 0\n"), std::string::npos);
}

// The runtime catches faults in guest code with its own handler and passes them on.
TEST(CrashGuard, FaultsHandedOnByAnotherHandlerEndTheSameWay) {
    TempDir t;
    Crash c = RunCrashing(t, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sa.sa_sigaction = [](int sig, siginfo_t* info, void* ctx) {
            // This handler replaces the guard's own for SIGSEGV and passes the signal, its info
            // and the context on. A null fault is ignored, but a real one must not return:
            // reaching _exit(3) would fail the test.
            mb_crash_fault_t fault = {sig, 0, info, ctx};
            mb_crash_guard_on_fault(nullptr);  // returns at once
            mb_crash_guard_on_fault(&fault);
            _exit(3);
        };
        sigaction(SIGSEGV, &sa, nullptr);
        ReadNull();
    });
    ASSERT_EQ(ExitCode(c), 139) << c.log;
    EXPECT_NE(c.log.find("CRASH: SIGSEGV (signal 11, code 1)\n"), std::string::npos);
    EXPECT_NE(c.log.find("  fault address 0x0: unmapped memory\n"), std::string::npos);
}

// A fresh process that never opened a session log: the guard has nowhere to write.
MB_CHILD(CrashWithoutSessionLog) {
    // 5 stands for a failed install and 6 for a read that did not crash, so neither can be
    // mistaken for 139.
    if (mb_crash_guard_install(&kHooks) != 0) return 5;
    ReadNull();
    return 6;
}

TEST(CrashGuard, WithoutASessionLogTheProcessStillEnds) {
    int status = mbtest::RunChild("CrashWithoutSessionLog");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 139);
}

TEST(CrashGuard, VerifyRestoresAResetHandler) {
    TempDir t;
    Crash c = RunCrashing(t, [] {
        int untouched = mb_crash_guard_verify();
        // A handler reset to the default is put back and reported with 1, while an ignored signal
        // stays ignored. The next call finds nothing to do and returns 0.
        signal(SIGABRT, SIG_DFL);
        signal(SIGILL, SIG_IGN);
        int restored = mb_crash_guard_verify();
        int again = mb_crash_guard_verify();
        struct sigaction ill;
        sigaction(SIGILL, nullptr, &ill);
        bool ignored = ill.sa_handler == SIG_IGN;
        // Aborting here also proves that the restored handler works: the guard ends with 134,
        // whereas the default action would kill the child by signal. Any wrong value leads to 50
        // instead.
        if (untouched == 0 && restored == 1 && again == 0 && ignored) abort();
        _exit(50);
    });
    ASSERT_EQ(ExitCode(c), 134) << c.log;
    EXPECT_EQ(Count(c.log, "Crash diagnostics: a fatal-signal handler had been reset; restored\n"),
              1u);
}

TEST(CrashCodes, Names) {
    EXPECT_STREQ(mb_crash_code_name(0xE06D7363u), "unhandled C++ exception");
    EXPECT_STREQ(mb_crash_code_name(0xE0000023u), "fatal stop");
    EXPECT_STREQ(mb_crash_code_name(0x40000015u), "abort");
    // An unknown code still gets a general word here, but crash_exception_name and
    // crash_signal_name return null for one, which their callers must handle.
    EXPECT_STREQ(mb_crash_code_name(5), "exception");
    EXPECT_STREQ(crash_exception_name(0xC0000005u), "ACCESS_VIOLATION");
    EXPECT_EQ(crash_exception_name(5), nullptr);
    EXPECT_STREQ(crash_signal_name(7), "SIGBUS");
    EXPECT_EQ(crash_signal_name(9), nullptr);
}
