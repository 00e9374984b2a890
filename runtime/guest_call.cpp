/*
 * Moves control between host code and translated guest functions, which share one set of global
 * registers. A software interrupt goes to a host service working on a register record, or to the
 * guest's own handler. Calls started by the host save the globals in a GuestContext, push a frame
 * that ends in a return marker, run the function and put the globals back. They also raise in_irq,
 * which keeps the poll step and dos32_irq from starting another handler on top.
 */
#include "runtime/guest_call.h"

#include <cstdio>
#include <unordered_set>

#include "runtime/dispatch.h"
#include "runtime/flags.h"
#include "runtime/guest_time.h"
#include "runtime/snapshot.h"

dos32_pmvec pmvec[256];
u8 pic_mask[2];
u8 pic_isr[2];
i32 in_irq;

namespace {
// These arrays are registered as raw memory with their sizes; in_irq is not among them.
const dos32::SnapshotBlock call_blocks[] = {
    {"vectors.pm", pmvec, sizeof pmvec},
    {"pic.mask", pic_mask, sizeof pic_mask},
    {"pic.isr", pic_isr, sizeof pic_isr},
};
const dos32::SnapshotRegistration call_reg{call_blocks};

// The manual lookup is asked first, so its entry wins when both lookups know the address. Callers
// must handle a null result.
recomp_fn find_guest(u32 va) {
    if (recomp_fn fn = recomp_lookup_manual(va)) return fn;
    return recomp_lookup(va);
}

void load_flat_data_segments() {
    g_seg_es = g_seg_ds = kFlatDataSelector;
    g_es_base = g_ds_base = 0;
    g_cs_base = 0;
}
}  // namespace

u32 recomp_current_eflags() { return recomp_eflags(g_flag_k, g_flag_a, g_flag_b, g_flag_cf); }

void GuestContext::capture() {
    eax = g_eax, ebx = g_ebx, ecx = g_ecx, edx = g_edx;
    esi = g_esi, edi = g_edi, ebp = g_ebp, esp = g_esp;
    flag_k = g_flag_k, flag_a = g_flag_a, flag_b = g_flag_b, flag_cf = g_flag_cf;
    ds = g_seg_ds, es = g_seg_es, fs = g_seg_fs, gs = g_seg_gs;
    ds_base = g_ds_base, es_base = g_es_base, fs_base = g_fs_base, gs_base = g_gs_base;
    cs_base = g_cs_base;
    for (int i = 0; i < 8; ++i) st[i] = g_st[i];
    cur_func = g_cur_func, fp_top = g_fp_top, fpu_cw = g_fpu_cw;
}

void GuestContext::restore(bool keep_abcd) const {
    if (!keep_abcd) g_eax = eax, g_ebx = ebx, g_ecx = ecx, g_edx = edx;
    g_esi = esi, g_edi = edi, g_ebp = ebp, g_esp = esp;
    g_flag_k = flag_k, g_flag_a = flag_a, g_flag_b = flag_b, g_flag_cf = flag_cf;
    g_seg_ds = ds, g_seg_es = es, g_seg_fs = fs, g_seg_gs = gs;
    g_ds_base = ds_base, g_es_base = es_base, g_fs_base = fs_base, g_gs_base = gs_base;
    g_cs_base = cs_base;
    for (int i = 0; i < 8; ++i) g_st[i] = st[i];
    g_cur_func = cur_func, g_fp_top = fp_top, g_fpu_cw = fpu_cw;
}

void recomp_int(u32 n) {
    n &= 0xFF;
    // The five listed numbers reach the host service even when the guest has set its own vector.
    // Another number, say 60h, does so only while its vector is still the default.
    const bool host = dos32_vector_is_default(n) || n == 0x10 || n == 0x16 || n == 0x21 ||
                      n == 0x31 || n == 0x33;
    if (host) {
        dos32_regs r{g_eax, g_ebx, g_ecx, g_edx, g_esi, g_edi, g_ebp,
                     recomp_current_eflags(), g_seg_ds, g_seg_es, 0};
        const u16 es_before = r.es;
        run_int(n, r);
        g_eax = r.eax, g_ebx = r.ebx, g_ecx = r.ecx, g_edx = r.edx;
        g_esi = r.esi, g_edi = r.edi, g_ebp = r.ebp;
        if (r.es != es_before) recomp_set_seg(kSegES, r.es);
        // The service's flags become the stored flag state, with carry (bit 0) kept apart: eflags
        // 0x203 gives g_flag_cf 1.
        g_flag_k = kFlagStored, g_flag_a = r.eflags, g_flag_b = 0, g_flag_cf = r.eflags & 1;
        // The results are already in the globals here, so a handler started by this poll saves and
        // restores them like other guest state.
        dos32_poll();
        return;
    }
    GuestContext saved;
    saved.capture();
    call_guest(pmvec[n].off, 1);
    // The handler answers in EAX to EDX; the stack pointer, flags and segments return to their
    // values from before the interrupt.
    saved.restore(/*keep_abcd=*/true);
}

void call_guest(u32 va, i32 with_flags) {
    // The lookup comes before the first push, so an unknown address leaves stack and registers
    // unchanged.
    recomp_fn fn = find_guest(va);
    if (!fn) {
        once("guest handler not lifted", va, 0);
        return;
    }
    if (with_flags) guest_push32(0x202);
    guest_push32(kFlatCodeSelector);
    guest_push32(kReturnMarker);
    load_flat_data_segments();
    g_seg_fs = g_seg_gs = 0;
    g_fs_base = g_gs_base = sel[0].base;
    g_flag_k = kFlagStored, g_flag_a = 0x202, g_flag_b = 0, g_flag_cf = 0;
    fn();
}

// Arguments are pushed last to first, which leaves args[0] next to the return marker. There is no
// code selector in the frame, unlike in call_guest.
u32 dos32_call(u32 va, i32 count, const u32* args) {
    recomp_fn fn = find_guest(va);
    if (!fn) {
        once("guest function not lifted", va, 0);
        return 0;
    }
    GuestContext saved;
    saved.capture();
    ++in_irq;
    // Aligns the stack to four bytes and leaves a 64-byte gap below the interrupted code's data:
    // 0x1003 becomes 0xFC0.
    g_esp = (g_esp & ~3u) - 64;
    for (i32 i = count - 1; i >= 0; --i) guest_push32(args[i]);
    guest_push32(kReturnMarker);
    load_flat_data_segments();
    fn();
    // EAX must be read before the restore overwrites it.
    const u32 result = g_eax;
    saved.restore();
    --in_irq;
    return result;
}

void dos32_deliver_interrupt(u32 va, int isr_bit) {
    // The interrupt flag and in-service bytes are not part of GuestContext, so they are saved
    // separately.
    const i32 saved_if = g_if;
    const u8 saved_isr[2] = {pic_isr[0], pic_isr[1]};
    GuestContext saved;
    saved.capture();
    if (isr_bit >= 0) pic_isr[0] |= static_cast<u8>(1u << isr_bit);
    ++in_irq;
    call_guest(va, 1);
    --in_irq;
    saved.restore();
    g_if = saved_if;
    pic_isr[0] = saved_isr[0];
    pic_isr[1] = saved_isr[1];
}

// Returns -1 for a bad number or a default vector, 0 when the request is blocked at the moment,
// and 1 after the call.
i32 dos32_irq(i32 irq) {
    if (irq < 0 || irq > 15) return -1;
    // Requests 0-7 use vectors 08h-0Fh and 8-15 use 70h-77h; request 12 gives 74h.
    const u32 vec = irq < 8 ? irq + 8 : irq + 0x68;
    if (dos32_vector_is_default(vec)) return -1;
    if (!g_if || in_irq) return 0;
    if (pic_mask[irq / 8] & (1u << (irq & 7))) return 0;
    if (irq >= 8 && (pic_mask[0] & 0x04)) return 0;
    const u8 saved_isr[2] = {pic_isr[0], pic_isr[1]};
    if (irq < 8) {
        pic_isr[0] |= static_cast<u8>(1u << irq);
    } else {
        pic_isr[1] |= static_cast<u8>(1u << (irq - 8));
        pic_isr[0] |= 0x04;
    }
    const i32 saved_if = g_if;
    GuestContext saved;
    saved.capture();
    // Equal to an increment, because a non-zero in_irq has already returned above.
    in_irq = 1;
    call_guest(pmvec[vec].off, 1);
    --in_irq;
    saved.restore();
    g_if = saved_if;
    pic_isr[0] = saved_isr[0];
    pic_isr[1] = saved_isr[1];
    return 1;
}

namespace {
// Every distinct key is written once; repeats are only counted. The set grows with the number of
// distinct reports, which is bounded by the guest's code, not by how often it runs.
std::unordered_set<u32>& once_seen() {
    static std::unordered_set<u32> seen;
    return seen;
}
u64 once_suppressed;

// A 32-bit identity per message text: a hash of its characters.
u32 text_identity(const char* text) {
    // This is 32-bit FNV-1a, so equal texts at different addresses share one identity.
    u32 h = 2166136261u;
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<u8>(*p)) * 16777619u;
    return h;
}
}  // namespace

void once(const char* text, u32 a, u32 b) {
    // b enters unshifted, so reports that differ only in b get different keys.
    const u32 key = b ^ (a << 16) ^ (text_identity(text) * 0x9E3779B1u);
    if (!once_seen().insert(key).second) {
        ++once_suppressed;
        return;
    }
    std::fprintf(stderr, "dos32: unhandled %s %#x %#x (from 0x%08X)\n", text, a, b, g_cur_func);
}

u32 once_reported_count() { return static_cast<u32>(once_seen().size()); }
u64 once_suppressed_count() { return once_suppressed; }
