// The run call: turns a description of a DOS program into a running guest and returns the
// guest's exit code when the program ends.
#pragma once
#include <csignal>

#include "runtime/dispatch.h"
#include "runtime/types.h"

struct Dos32Config {
    const char* game_root = nullptr;
    const char* cd_root = nullptr;
    const char* alt_root = nullptr;
    const char* start_dir = nullptr;
    const char* program = nullptr;
    const char* tail = nullptr;
    const u8* image = nullptr;
    u32 image_base = 0;
    u32 image_size = 0;
    u32 entry = 0;
    u32 stack_top = 0;
    i32 trace = 0;
    const recomp_dispatch_entry* dispatch = nullptr;
    u32 dispatch_count = 0;
    const dos32_module* modules = nullptr;
    i32 module_count = 0;
};

namespace dos32 {
// Unwinds from a stop request, a DOS termination or a failed state load to the run call, which
// is the only place that catches it. Destructors of the frames in between run; none of them is
// resumed.
struct GuestExit {
    int code;
};
}  // namespace dos32

// What the runtime's fault handler passes to the fault hook.
struct dos32_fault_t {
    i32 signal;
    i32 reserved;
    siginfo_t* info;
    void* context;
};
extern void (*dos32_on_fault)(const dos32_fault_t*);

int dos32_run(const Dos32Config& config);

// The run description of the current run (null before the first).
const Dos32Config* dos32_config();
// True when the current run description asks for the runtime's trace lines.
inline bool dos32_tracing() {
    const Dos32Config* c = dos32_config();
    return c && c->trace;
}

// Ends the guest program with the given exit code (DOS termination).
[[noreturn]] void dos32_terminate(int code);

// The run's exit code as the terminating services set it.
extern int exit_code;
// Address of a local of the run call: the guest's native stack depth reference.
extern const void* run_frame;
