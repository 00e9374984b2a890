/*
 * Turns a fatal host signal into a report of the guest's state and ends the process. The installed
 * handler calls dos32_on_fault if one is set, then fault_report, and exits with code 3. The report
 * and the one-line dos32_describe_context both read the global guest registers and the 128-entry
 * ring of recent indirect calls, so they show the guest as those globals stand when they run.
 */
#include "runtime/fault.h"

#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "runtime/cpu_state.h"
#include "runtime/run.h"

void (*dos32_on_fault)(const dos32_fault_t*) = nullptr;

i32 fault_access(int sig, const void* context) {
    if (sig != SIGSEGV && sig != SIGBUS) return 0;
#if defined(__x86_64__)
    // The page-fault error code has bit 1 set for a write.
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (uc->uc_mcontext.gregs[REG_ERR] & 2) return 2;
    }
#endif
    return 1;
}

namespace {
void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    if (dos32_on_fault) {
        dos32_fault_t fault{sig, 0, info, context};
        dos32_on_fault(&fault);
    }
    fault_report(strsignal(sig), info ? info->si_addr : nullptr, fault_access(sig, context));
    // Returning would run the faulting instruction again, and _exit skips exit handlers that may
    // not work in this state.
    _exit(3);
}
}  // namespace

void dos32_install_fault_handlers() {
    // A separate stack lets the handler run when the normal one is exhausted. It must outlive this
    // call, hence static, and sigaltstack covers just the calling thread.
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &sa, nullptr);
}

void fault_report(const char* what, const void* host_address, i32 access) {
    std::fprintf(stderr, "\ndos32: guest fault %s in sub_%08X", what, g_cur_func);
    if (access != 0) {
        const auto h = reinterpret_cast<uintptr_t>(host_address);
        const auto b = reinterpret_cast<uintptr_t>(g_mem_base);
        // A host address within 4 GB above the guest base is printed as its offset: base + 0x1234
        // is guest 00001234.
        if (g_mem_base && h >= b && h - b < (1ull << 32))
            std::fprintf(stderr, " at guest %08X", static_cast<u32>(h - b));
        else
            std::fprintf(stderr, " at host %p", host_address);
        if (access > 0) std::fprintf(stderr, " (%s)", access == 2 ? "write" : "read");
    }
    std::fprintf(stderr,
                 "\n  eax=%08X ebx=%08X ecx=%08X edx=%08X esi=%08X edi=%08X ebp=%08X esp=%08X\n",
                 g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_ebp, g_esp);
    std::fprintf(stderr, "  last indirect calls (newest first):\n");
    const u32 n = g_icall_trace_idx < 12 ? g_icall_trace_idx : 12;
    for (u32 i = 1; i <= n; ++i) {
        // The index keeps counting and the mask wraps it into the ring: at 130 the newest entry is
        // 129 & 127 = 1 and the third newest is 127.
        const u32 slot = (g_icall_trace_idx - i) & 127;
        std::fprintf(stderr, "    %08X from %08X\n", g_icall_trace[slot], g_icall_from[slot]);
    }
    std::fprintf(stderr, "  guest stack:");
    for (u32 i = 0; i < 16; ++i) {
        const u32 a = g_esp + 4 * i;
        // The whole word must lie in the first window: the report runs inside the fault handler.
        if (a >= 0x1000 && a <= 0x0FFFFFFF - 3 && g_mem_base)
            std::fprintf(stderr, "%s%08X", (i == 0 || i == 8) ? "\n    " : " ", rd32(a));
    }
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

int dos32_describe_context(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    int len = std::snprintf(buffer, size,
                            "guest sub_%08X: eax=%08X ebx=%08X ecx=%08X edx=%08X esi=%08X "
                            "edi=%08X ebp=%08X esp=%08X; indirect calls:",
                            g_cur_func, g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_ebp, g_esp);
    if (len <= 0) return 0;
    if (static_cast<std::size_t>(len) >= size) return static_cast<int>(size - 1);
    // An entry takes 18 characters and a terminating zero, so the reserve of 24 keeps each one
    // whole.
    for (u32 i = 1; i <= 6 && static_cast<std::size_t>(len) + 24 < size && i <= g_icall_trace_idx;
         ++i) {
        const u32 slot = (g_icall_trace_idx - i) & 127;
        const int n = std::snprintf(buffer + len, size - len, " %08X<%08X", g_icall_trace[slot],
                                    g_icall_from[slot]);
        if (n < 0) return 0;
        len += n;
    }
    return static_cast<std::size_t>(len) >= size ? static_cast<int>(size - 1) : len;
}

// No line break is added; the caller puts it in the format.
void logf_(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
