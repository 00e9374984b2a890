// Registry of translated guest routines: every guest module registers its routines with their
// guest addresses at start-up, and the built-in dispatch table is made from the registrations.
#pragma once
#include <string>
#include <vector>

#include "runtime/dispatch.h"

namespace mb::guest {

struct RoutineInfo {
    u32 va;
    recomp_fn fn;
    const char* name;
};

// Registers one entry address (static-initialisation time).
struct RoutineRegistration {
    RoutineRegistration(u32 va, recomp_fn fn, const char* name);
};

// Every registration in the order made.
const std::vector<RoutineInfo>& registered_routines();

// Sorts the entries by address; refuses (false, with a message naming both) two entries of one
// address and entries without a function.
bool build_dispatch_table(std::vector<RoutineInfo> entries,
                          std::vector<recomp_dispatch_entry>& out, std::string& error);

// The table of all registrations, built and checked on first use; a faulty registration set
// ends the process with a message, since the program cannot run with it.
const std::vector<recomp_dispatch_entry>& builtin_dispatch_table();

// Name of the routine registered at va, or null.
const char* routine_name(u32 va);

}  // namespace mb::guest
