/*
 * Gathers routine registrations in one list and turns them into an address-sorted dispatch table
 * on first request. Registration must be finished by then, because the table is built once,
 * whereas name lookups scan the live list. A faulty set makes build_dispatch_table return false
 * with a message, on which builtin_dispatch_table aborts.
 */
#include "runtime/guest/routine_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace mb::guest {
namespace {
std::vector<RoutineInfo>& registry() {
    static std::vector<RoutineInfo> entries;
    return entries;
}
}  // namespace

RoutineRegistration::RoutineRegistration(u32 va, recomp_fn fn, const char* name) {
    // Only the name pointer is kept, so the string must outlive the registry, as a literal does.
    registry().push_back({va, fn, name});
}

const std::vector<RoutineInfo>& registered_routines() { return registry(); }

bool build_dispatch_table(std::vector<RoutineInfo> entries,
                          std::vector<recomp_dispatch_entry>& out, std::string& error) {
    // Sorting puts equal addresses side by side, so comparing neighbours is enough to find a
    // duplicate. Stability keeps their registration order, so the message names the earlier one
    // first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RoutineInfo& a, const RoutineInfo& b) { return a.va < b.va; });
    out.clear();
    out.reserve(entries.size());
    char line[256];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RoutineInfo& e = entries[i];
        if (!e.fn) {
            std::snprintf(line, sizeof line, "guest routine %s at 0x%08X has no function",
                          e.name ? e.name : "?", e.va);
            error = line;
            return false;
        }
        if (i > 0 && entries[i - 1].va == e.va) {
            std::snprintf(line, sizeof line,
                          "guest address 0x%08X is registered twice (%s and %s)", e.va,
                          entries[i - 1].name ? entries[i - 1].name : "?", e.name ? e.name : "?");
            error = line;
            return false;
        }
        out.push_back({e.va, e.fn});
    }
    return true;
}

const std::vector<recomp_dispatch_entry>& builtin_dispatch_table() {
    static const std::vector<recomp_dispatch_entry> table = [] {
        std::vector<recomp_dispatch_entry> t;
        std::string error;
        if (!build_dispatch_table(registry(), t, error)) {
            std::fprintf(stderr, "dos32: dispatch table: %s\n", error.c_str());
            std::abort();
        }
        return t;
    }();
    return table;
}

const char* routine_name(u32 va) {
    // The list is in registration order, hence the linear scan; the earliest match wins.
    for (const RoutineInfo& e : registry())
        if (e.va == va) return e.name;
    return nullptr;
}

}  // namespace mb::guest
