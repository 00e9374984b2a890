// The guest CPU state and guest memory base: process-wide variables that translated guest code
// reads and writes directly. Only the game thread changes them.
#pragma once
#include <cstring>

#include "runtime/types.h"

extern u8* g_mem_base;

extern u32 g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_ebp, g_esp;
extern u32 g_flag_k, g_flag_a, g_flag_b, g_flag_cf;
extern i32 g_if;
extern u16 g_seg_cs, g_seg_ss, g_seg_ds, g_seg_es, g_seg_fs, g_seg_gs;
extern u32 g_cs_base, g_ds_base, g_es_base, g_fs_base, g_gs_base;
extern u64 g_st[8];
extern i32 g_fp_top;
extern u16 g_fpu_cw;
extern u64 g_mm[8];
extern u32 g_cur_func;
extern u32 g_icall_trace[128];
extern u32 g_icall_from[128];
extern u32 g_icall_trace_idx;
extern u32 g_icall_count;
extern u32 g_backedges;

// One entry of the protected-mode descriptor table.
struct descriptor {
    u32 base;
    u32 limit;
    u8 present;
};
constexpr int kDescriptorCount = 1024;
extern descriptor sel[kDescriptorCount];

// Segment register numbers as translated code passes them.
enum : u32 { kSegES = 0, kSegCS = 1, kSegSS = 2, kSegDS = 3, kSegFS = 4, kSegGS = 5 };

constexpr u16 kFlatCodeSelector = 0x0170;
constexpr u16 kFlatDataSelector = 0x0178;

inline u8* dos32_mem(u32 address) { return g_mem_base + address; }
inline descriptor& descriptor_of(u32 selector) { return sel[(selector >> 3) & 0x3FF]; }

void recomp_set_seg(u32 reg, u32 selector);
u32 recomp_sel_base(u32 selector);

// Little-endian guest memory access (the host is x86-64, so these are plain unaligned moves).
template <typename T>
inline T guest_read(u32 address) {
    T v;
    std::memcpy(&v, g_mem_base + address, sizeof(T));
    return v;
}
template <typename T>
inline void guest_write(u32 address, T v) {
    std::memcpy(g_mem_base + address, &v, sizeof(T));
}
inline u8 rd8(u32 a) { return g_mem_base[a]; }
inline u16 rd16(u32 a) { return guest_read<u16>(a); }
inline u32 rd32(u32 a) { return guest_read<u32>(a); }
inline void wr8(u32 a, u8 v) { g_mem_base[a] = v; }
inline void wr16(u32 a, u16 v) { guest_write<u16>(a, v); }
inline void wr32(u32 a, u32 v) { guest_write<u32>(a, v); }

// Guest stack helpers: the stack is flat, ESP a guest address.
inline void guest_push32(u32 v) {
    g_esp -= 4;
    wr32(g_esp, v);
}
inline u32 guest_pop32() {
    u32 v = rd32(g_esp);
    g_esp += 4;
    return v;
}
