/*
 * Ends the process in an orderly way after a fatal signal, a fault forwarded by the runtime or an
 * explicit request, which all meet in one reporting routine. The first thread to arrive owns the
 * report: it loads the memory map, writes the emergency line and the full report, then exits.
 * Other threads that arrive meanwhile wait for that exit. mb_crash_guard_install has to run early,
 * as it stores the hooks and the start time that the report reads and sets up the handlers.
 */
#include "host/platform/crash_guard.h"

#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/platform/crash_internal.h"
#include "host/platform/logger.h"

namespace mb::crash {

mb_crash_hooks_t hooks = {nullptr, nullptr, nullptr, nullptr};
struct timespec start_time = {0, 0};
std::atomic<int32_t> owner_thread{0};
char line[4096];

namespace {

// Gives the handler room on the installing thread even when that thread's own stack has
// overflowed.
alignas(16) char alt_stack[65536];
std::atomic<int32_t> reporting{0};
ucontext_t here_context;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Reuses the shared line buffer, so the emergency line must already be written. _exit skips
// destructors and exit handlers, which could fault or hang in a broken process.
[[noreturn]] void end_process(int status) {
    text_buffer b = text_init(line, sizeof line);
    text_str(b, "CRASH: the process ends with exit code ");
    text_dec(b, uint64_t(uint32_t(status)));
    text_str(b, "\n");
    write_text(line);
    mb_log_flush();
    _exit(status);
}

[[noreturn]] void report(int signal, const siginfo_t* info, const void* context, const char* reason,
                         uint32_t code, int status) {
    int32_t tid = int32_t(syscall(SYS_gettid));
    if (reporting.exchange(1) == 0) {
        owner_thread.store(tid);
        // Should the reporting hang, SIGALRM with its default action ends the process after 20
        // seconds.
        alarm(20);
        mb_log_mark_crash();
        load_maps();
        write_emergency_line(signal, info, context, reason, code);
        write_report(signal, info, context, reason, code);
        end_process(status);
    }
    // The owner coming back means that the reporting itself failed; a second attempt could fail
    // the same way, so the process ends with the new status.
    if (owner_thread.load() == tid) end_process(status);
    // Another thread owns the report and ends the process.
    for (;;) pause();
}

void on_signal(int signal, siginfo_t* info, void* context) {
    // SIGSEGV is 11, for example, and gives exit status 139.
    report(signal, info, context, signal == SIGABRT ? "abort() was called" : nullptr, 0,
           128 + signal);
}

void install_handler(int signal) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The empty mask lets a different fatal signal interrupt the handler, which is how the owning
    // thread can re-enter report.
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
}

}  // namespace

text_buffer text_init(char* data, size_t capacity) {
    text_buffer b{data, capacity, 0};
    if (capacity > 0) data[0] = '\0';
    return b;
}

void text_ch(text_buffer& b, char c) {
    // One byte stays reserved for the zero, so a capacity of 4 holds three characters and a
    // capacity of 0 takes none.
    if (b.length + 1 < b.capacity) {
        b.data[b.length++] = c;
        b.data[b.length] = '\0';
    }
}

void text_str(text_buffer& b, const char* text) {
    if (!text) return;
    while (*text) text_ch(b, *text++);
}

void text_dec(text_buffer& b, uint64_t value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are emitted backwards: 305 is stored as 5, 0, 3. The do
    // loop makes zero print one digit.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) text_ch(b, digits[--n]);
}

void text_hex(text_buffer& b, uint64_t value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    while (n) text_ch(b, digits[--n]);
}

int write_text(const char* text) {
    return mb_log_write_direct(text);
}

uint64_t uptime_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t sec = int64_t(now.tv_sec) - int64_t(start_time.tv_sec);
    int64_t nsec = int64_t(now.tv_nsec) - int64_t(start_time.tv_nsec);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms.
    int64_t ms = sec * 1000 + nsec / 1000000;
    return ms < 0 ? 0 : uint64_t(ms);
}

}  // namespace mb::crash

using namespace mb::crash;

extern "C" {

int mb_crash_guard_install(const mb_crash_hooks_t* h) {
    // Copies the struct but not the strings behind it, which must stay valid until a crash.
    if (h) hooks = *h;
    clock_gettime(CLOCK_MONOTONIC, &start_time);
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);
    for (int s : kSignals) install_handler(s);
    return write_text(
        "Crash diagnostics: report and crash.txt next to this log (no minidump on Linux)\n");
}

void mb_crash_guard_set_context(void (*context)(char*, size_t)) {
    hooks.context = context;
}

int mb_crash_guard_verify(void) {
    bool restored = false;
    for (int s : kSignals) {
        struct sigaction current;
        if (sigaction(s, nullptr, &current) != 0) continue;
        // Restores only signals back at their default action; a handler installed by another part
        // is left alone.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            install_handler(s);
            restored = true;
        }
    }
    if (!restored) return 0;
    write_text("Crash diagnostics: a fatal-signal handler had been reset; restored\n");
    return 1;
}

void mb_crash_guard_on_fault(const mb_crash_fault_t* fault) {
    if (!fault) return;
    report(fault->signal, fault->info, fault->context, nullptr, 0, 128 + fault->signal);
}

void mb_crash_guard_report_here(const char* reason, uint32_t code, int exit_status) {
    // Captures the registers here, so the report has an instruction address and a stack to scan
    // without a signal. Signal 0 marks this case for the writers.
    getcontext(&here_context);
    report(0, nullptr, &here_context, reason, code, exit_status);
}

const char* mb_crash_code_name(uint32_t code) {
    switch (code) {
        case 0xE0000023u:
            return "fatal stop";
        case 0x40000015u:
            return "abort";
        case 0xE06D7363u:
            return "unhandled C++ exception";
        default:
            return "exception";
    }
}
}
