// Indirect-target resolution: the dispatch table of translated entry points, the special targets
// resolved before it, and the protocol translated code follows around indirect transfers.
#pragma once
#include <cstdint>

#include "runtime/cpu_state.h"

using recomp_fn = void (*)();

struct recomp_dispatch_entry {
    u32 va;
    recomp_fn fn;
};

// A separately loaded code module, recognised when the guest loads it.
struct dos32_module {
    u32 link_base;
    u32 size;
    const u8* bytes;
};

constexpr u32 kReturnMarker = 0xDEAD0000;
constexpr u32 kHostVectorBase = 0xFFF00000;

// The built-in table: every registered guest routine, sorted by address. Built on first use.
extern const recomp_dispatch_entry* recomp_dispatch_table;
extern u32 recomp_dispatch_count;

// Process-wide resolve hook (host calls and generated code), consulted after the runtime's own
// special targets.
extern recomp_fn (*dos32_resolve_hook)(u32 va);

// Called every 65,536 loop back-edges; the run call sets it to the poll step.
extern void (*recomp_yield_hook)();

extern u32 hostvec_n;
extern u32 stub_n;

// Selects the active table (the built-in one when table is null) and the module descriptors.
void recomp_select_dispatch(const recomp_dispatch_entry* table, u32 count);
void recomp_select_modules(const dos32_module* modules, int count);
extern u32 mod_load[16];

recomp_fn recomp_lookup(u32 va);
recomp_fn recomp_lookup_manual(u32 va);
recomp_fn recomp_lookup_import(u32 va);
recomp_fn recomp_resolve(u32 va);
void recomp_itail_miss(u32 va);

// Bodies returned by the manual lookup.
void hostvec_default();
void int_stub();

// The binary search over a sorted table, shared by every table lookup.
recomp_fn recomp_table_search(const recomp_dispatch_entry* table, u32 count, u32 va);

// Indirect transfer protocol. A call records the target, resolves it, pushes the return marker
// and calls the function; an unresolved call writes the ICALL line and continues.
void recomp_icall(u32 target);
// A jump or a return to a computed target: the caller returns right after this.
void recomp_ijump(u32 target);
// A translated return: pops the return slot and `extra` bytes; a replaced return address
// becomes an indirect jump.
void recomp_ret(u32 extra = 0);
// A direct call of a translated function: pushes the return marker and keeps g_cur_func
// across the call.
inline void recomp_call(recomp_fn fn) {
    const u32 saved = g_cur_func;
    guest_push32(kReturnMarker);
    fn();
    g_cur_func = saved;
}

// Loop back-edge of translated code.
inline void recomp_backedge() {
    if (++g_backedges > 0xFFFF && recomp_yield_hook) {
        g_backedges = 0;
        recomp_yield_hook();
    }
}
