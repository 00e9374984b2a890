// Crash guard: turns a fatal signal on any thread into emergency lines in the session log, a
// crash report beside it and the exit status 128 + signal. Everything it does after a fault
// runs inside the signal handler, with static buffers and without locks.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// What the session host hands to the guard. Every field may be empty.
typedef struct mb_crash_hooks_t {
    const char* version;                         // product version, e.g. "0.1.0"
    const char* build;                           // "built " + build date and time
    const char* (*original_game)(void);          // the identified original release, or null
    void (*context)(char* buffer, size_t size);  // free text about the session and the guest
} mb_crash_hooks_t;

// A fault that the runtime's own signal handler caught and passes on. Laid out like the
// runtime's fault record (signal, a 32-bit word the handler sets to 0, signal information,
// register context), so the runtime's fault hook can forward its record unchanged.
typedef struct mb_crash_fault_t {
    int32_t signal;
    int32_t handled;
    siginfo_t* info;
    void* context;  // ucontext_t of the interrupted thread
} mb_crash_fault_t;

int mb_crash_guard_install(const mb_crash_hooks_t* hooks);
// Replaces only the context writer of the installed hooks (null removes it); for a part that
// can describe the guest but starts after the guard was installed.
void mb_crash_guard_set_context(void (*context)(char* buffer, size_t size));
int mb_crash_guard_verify(void);
// Does not return for a non-null record.
void mb_crash_guard_on_fault(const mb_crash_fault_t* fault);
[[noreturn]] void mb_crash_guard_report_here(const char* reason, uint32_t code, int exit_status);
const char* mb_crash_code_name(uint32_t code);
}
