/*
 * Defines the guest CPU as plain global variables, together with its descriptor table, and
 * registers most of them for the snapshot. A segment register is kept as a selector plus a copy of
 * its base, and recomp_set_seg updates both from the descriptor table so that address calculations
 * need no table lookup.
 */
#include "runtime/cpu_state.h"

#include "runtime/snapshot.h"

u8* g_mem_base = nullptr;

u32 g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_ebp, g_esp;
u32 g_flag_k = 8, g_flag_a = 0x202, g_flag_b, g_flag_cf;
i32 g_if = 1;
u16 g_seg_cs, g_seg_ss, g_seg_ds, g_seg_es, g_seg_fs, g_seg_gs;
u32 g_cs_base, g_ds_base, g_es_base, g_fs_base, g_gs_base;
u64 g_st[8];
i32 g_fp_top;
// The x87 control word as FNINIT leaves it: exceptions masked, extended precision, rounding to
// nearest.
u16 g_fpu_cw = 0x037F;
u64 g_mm[8];
u32 g_cur_func;
// The dispatcher masks its index with 127, so both rings must keep 128 entries.
u32 g_icall_trace[128];
u32 g_icall_from[128];
u32 g_icall_trace_idx;
u32 g_icall_count;
u32 g_backedges;

descriptor sel[kDescriptorCount];

// The base is copied at load time, so a later change to the descriptor does not by itself reach
// the segment. The selector's low three bits are ignored: 0178h picks entry 2Fh. Neither the limit
// nor the present byte is checked.
void recomp_set_seg(u32 reg, u32 selector) {
    const u32 base = descriptor_of(selector).base;
    const u16 s = static_cast<u16>(selector);
    switch (reg) {
        case kSegES: g_seg_es = s; g_es_base = base; break;
        case kSegDS: g_seg_ds = s; g_ds_base = base; break;
        case kSegFS: g_seg_fs = s; g_fs_base = base; break;
        case kSegGS: g_seg_gs = s; g_gs_base = base; break;
        default: break;  // CS and SS are never reloaded by translated code
    }
}

// Reads the table directly, not the base copied when a segment register was loaded.
u32 recomp_sel_base(u32 selector) { return descriptor_of(selector).base; }

// The power-on state of the CPU covers every register but the interrupt flag, the current
// function, the indirect-call ring and the back-edge counter.
namespace {
const dos32::SnapshotBlock cpu_blocks[] = {
    {"cpu.eax", &g_eax, sizeof g_eax}, {"cpu.ebx", &g_ebx, sizeof g_ebx},
    {"cpu.ecx", &g_ecx, sizeof g_ecx}, {"cpu.edx", &g_edx, sizeof g_edx},
    {"cpu.esi", &g_esi, sizeof g_esi}, {"cpu.edi", &g_edi, sizeof g_edi},
    {"cpu.ebp", &g_ebp, sizeof g_ebp}, {"cpu.esp", &g_esp, sizeof g_esp},
    {"cpu.flag_k", &g_flag_k, sizeof g_flag_k}, {"cpu.flag_a", &g_flag_a, sizeof g_flag_a},
    {"cpu.flag_b", &g_flag_b, sizeof g_flag_b}, {"cpu.flag_cf", &g_flag_cf, sizeof g_flag_cf},
    {"cpu.cs", &g_seg_cs, sizeof g_seg_cs}, {"cpu.ss", &g_seg_ss, sizeof g_seg_ss},
    {"cpu.ds", &g_seg_ds, sizeof g_seg_ds}, {"cpu.es", &g_seg_es, sizeof g_seg_es},
    {"cpu.fs", &g_seg_fs, sizeof g_seg_fs}, {"cpu.gs", &g_seg_gs, sizeof g_seg_gs},
    {"cpu.cs_base", &g_cs_base, sizeof g_cs_base}, {"cpu.ds_base", &g_ds_base, sizeof g_ds_base},
    {"cpu.es_base", &g_es_base, sizeof g_es_base}, {"cpu.fs_base", &g_fs_base, sizeof g_fs_base},
    {"cpu.gs_base", &g_gs_base, sizeof g_gs_base}, {"cpu.st", g_st, sizeof g_st},
    {"cpu.fp_top", &g_fp_top, sizeof g_fp_top}, {"cpu.fpu_cw", &g_fpu_cw, sizeof g_fpu_cw},
    {"cpu.mm", g_mm, sizeof g_mm}, {"cpu.descriptors", sel, sizeof sel},
};
const dos32::SnapshotRegistration cpu_reg{cpu_blocks};
}  // namespace
