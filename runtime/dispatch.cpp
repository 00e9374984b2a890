/*
 * Finds the host function for a guest address and carries control there. Calls, jumps and altered
 * returns go through recomp_resolve, which tries the special targets first and then the active
 * table. For interrupt stubs and host vectors the lookup leaves a number in stub_n or hostvec_n
 * for the shared body to read, so the body must run before another such lookup. Loaded modules are
 * mapped back to their link addresses and looked up in the same table.
 */
#include "runtime/dispatch.h"

#include <cstdio>
#include <vector>

#include "runtime/bios_keyboard.h"
#include "runtime/guest/routine_registry.h"
#include "runtime/guest_call.h"
#include "runtime/input.h"

const recomp_dispatch_entry* recomp_dispatch_table = nullptr;
u32 recomp_dispatch_count = 0;

recomp_fn (*dos32_resolve_hook)(u32 va) = nullptr;
void (*recomp_yield_hook)() = nullptr;

u32 hostvec_n;
u32 stub_n;
u32 mod_load[16];

namespace {
const recomp_dispatch_entry* dispatch = nullptr;
u32 dispatch_n = 0;
// The active table's addresses in a compact array of their own: the search walks 4-byte keys
// without branches and touches the table only for the hit.
std::vector<u32> dispatch_keys;
const dos32_module* mods = nullptr;
int mod_n = 0;

void ensure_builtin() {
    if (!recomp_dispatch_table) {
        const auto& table = mb::guest::builtin_dispatch_table();
        recomp_dispatch_table = table.data();
        recomp_dispatch_count = static_cast<u32>(table.size());
    }
}

void record_transfer(u32 target) {
    // The rings wrap by masking: transfer 130 overwrites slot 2.
    const u32 slot = g_icall_trace_idx & 127;
    g_icall_trace[slot] = target;
    g_icall_from[slot] = g_cur_func;
    ++g_icall_trace_idx;
    ++g_icall_count;
}
}  // namespace

void recomp_select_dispatch(const recomp_dispatch_entry* table, u32 count) {
    if (table) {
        dispatch = table;
        dispatch_n = count;
    } else {
        ensure_builtin();
        dispatch = recomp_dispatch_table;
        dispatch_n = recomp_dispatch_count;
    }
    // Only the addresses are copied; hits still read the table, so it must outlive its selection.
    // It must also be sorted by address for the search.
    dispatch_keys.resize(dispatch_n);
    for (u32 i = 0; i < dispatch_n; ++i) dispatch_keys[i] = dispatch[i].va;
}

void recomp_select_modules(const dos32_module* modules, int count) {
    mods = modules;
    // mod_load has 16 entries, so further modules are ignored.
    mod_n = modules ? (count < 0 ? 0 : (count > 16 ? 16 : count)) : 0;
    // Zero marks a module as not loaded; module_loaded fills in the address once its bytes are
    // seen.
    for (u32& l : mod_load) l = 0;
}

recomp_fn recomp_table_search(const recomp_dispatch_entry* table, u32 count, u32 va) {
    if (!table || count == 0) return nullptr;
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        const u32 at = table[mid].va;
        if (at == va) return table[mid].fn;
        if (at < va)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

recomp_fn recomp_lookup(u32 va) {
    if (!dispatch) recomp_select_dispatch(nullptr, 0);
    if (dispatch_n == 0) return nullptr;
    const u32* base = dispatch_keys.data();
    u32 n = dispatch_n;
    // Narrows to the last key not above va. With keys 10, 20, 30, 40 and va 30, half is 2 and base
    // moves to 30; then half is 1, 40 is too high, and base stays.
    while (n > 1) {
        const u32 half = n / 2;
        base = base[half] <= va ? base + half : base;
        n -= half;
    }
    return *base == va ? dispatch[base - dispatch_keys.data()].fn : nullptr;
}

recomp_fn recomp_lookup_manual(u32 va) {
    // The unsigned sum wraps, so one comparison accepts just FFF00000h to FFF00FFFh. FFF00090h is
    // vector 9.
    if (va + 0x100000u < 0x1000u) {
        hostvec_n = (va - kHostVectorBase) / 16;
        return hostvec_default;
    }
    // Recognises the byte sequence INT n, RET in guest memory and runs it through int_stub.
    if (va >= 0x1000 && va <= 0x0FFFFFFF && g_mem_base && rd8(va) == 0xCD && rd8(va + 2) == 0xC3) {
        stub_n = rd8(va + 1);
        return int_stub;
    }
    if (dos32_resolve_hook) {
        if (recomp_fn fn = dos32_resolve_hook(va)) return fn;
    }
    for (int i = 0; i < mod_n; ++i) {
        const u32 load = mod_load[i];
        if (load == 0) continue;
        // An address below the load address wraps to a huge value and fails the size test. A
        // module linked at 10000h and loaded at 50000h turns target 50020h into 10020h.
        if (va - load < mods[i].size) return recomp_lookup(mods[i].link_base + (va - load));
        // Inside a module whose code segment is based at its load address, targets are offsets
        // from that base.
        if (g_cs_base == load && va < mods[i].size) return recomp_lookup(va + mods[i].link_base);
    }
    return nullptr;
}

recomp_fn recomp_lookup_import(u32) { return nullptr; }

recomp_fn recomp_resolve(u32 va) {
    if (recomp_fn fn = recomp_lookup_manual(va)) return fn;
    if (recomp_fn fn = recomp_lookup(va)) return fn;
    return recomp_lookup_import(va);
}

void recomp_itail_miss(u32 va) {
    std::fprintf(stderr, "ITAIL: unresolved VA 0x%08X from 0x%08X\n", va, g_cur_func);
}

void hostvec_default() {
    // Vector 9 is the keyboard interrupt: the last byte from port 60h goes to the BIOS keyboard.
    if (hostvec_n == 9) bios_key(dos32_port60_last());
    // Drops the return slot and one more dword, where int_stub drops the return slot alone.
    g_esp += 8;
}

void int_stub() {
    const u32 n = stub_n;
    recomp_int(n);
    g_esp += 4;
}

void recomp_icall(u32 target) {
    record_transfer(target);
    recomp_fn fn = recomp_resolve(target);
    // Nothing has been pushed yet, so after a failed lookup the guest stack is unchanged.
    if (!fn) {
        std::fprintf(stderr, "ICALL: unresolved VA 0x%08X from 0x%08X\n", target, g_cur_func);
        return;
    }
    recomp_call(fn);
}

void recomp_ijump(u32 target) {
    record_transfer(target);
    if (recomp_fn fn = recomp_resolve(target)) {
        fn();
        return;
    }
    // The marker stands for a host caller, so returning from here is the guest's return.
    if (target == kReturnMarker) return;
    recomp_itail_miss(target);
}

void recomp_ret(u32 extra) {
    // With extra at 8, ESP rises by 12 in all, as for a RET 8.
    const u32 slot = guest_pop32();
    g_esp += extra;
    if (slot == kReturnMarker) return;
    recomp_ijump(slot);
}
