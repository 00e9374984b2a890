// The four ways host and guest call each other: software interrupts from translated code,
// guest handlers and callbacks started by the host, host calls of ordinary guest functions, and
// hardware interrupt requests. Also the runtime's report of unhandled things.
#pragma once
#include "runtime/cpu_state.h"

// Register record on which a host-emulated interrupt is served.
struct dos32_regs {
    u32 eax, ebx, ecx, edx, esi, edi, ebp;
    u32 eflags;
    u16 ds, es;
    u32 real_mode;
};

// A protected-mode interrupt vector.
struct dos32_pmvec {
    u16 sel;
    u32 off;
};
extern dos32_pmvec pmvec[256];

// True for a handler address in the host's default vector page.
inline bool dos32_is_default_handler(u32 off) {
    return (off & 0xFFFFF000u) == 0xFFF00000u;
}
// True while vector n still points into the host's default vector page.
inline bool dos32_vector_is_default(u32 n) {
    return dos32_is_default_handler(pmvec[n & 0xFF].off);
}

// Emulated interrupt controllers (master, slave).
extern u8 pic_mask[2];
extern u8 pic_isr[2];

// Non-zero while a guest call started by the host runs.
extern i32 in_irq;

void recomp_int(u32 n);
void call_guest(u32 va, i32 with_flags);
u32 dos32_call(u32 va, i32 count, const u32* args);
i32 dos32_irq(i32 irq);
void once(const char* text, u32 a, u32 b);

// Serves host-emulated software interrupt n on the record.
void run_int(u32 n, dos32_regs& r);

// The guest CPU state that host-started guest calls save and restore around the call.
struct GuestContext {
    u32 eax, ebx, ecx, edx, esi, edi, ebp, esp;
    u32 flag_k, flag_a, flag_b, flag_cf;
    u16 ds, es, fs, gs;
    u32 ds_base, es_base, fs_base, gs_base, cs_base;
    u64 st[8];
    u32 cur_func;
    i32 fp_top;
    u16 fpu_cw;

    void capture();
    // Restores everything; with keep_abcd the handler's EAX, EBX, ECX and EDX stay.
    void restore(bool keep_abcd = false) const;
};

// Delivers one interrupt from the poll step or dos32_irq: saves the whole state (interrupt flag
// and in-service bytes included), marks the master in-service bit (isr_bit < 0 for none), runs
// the handler with an interrupt frame and restores everything.
void dos32_deliver_interrupt(u32 va, int isr_bit);

// Number of distinct keys `once` reported and the number of repeats it suppressed since.
u32 once_reported_count();
u64 once_suppressed_count();
