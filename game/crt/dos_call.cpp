/*
 * Passes registers to an interrupt through the guest's global registers, which keep the service's
 * results afterwards.
 */
#include "game/crt/dos_call.h"

#include "runtime/cpu_state.h"
#include "runtime/flags.h"
#include "runtime/guest_call.h"

namespace crt {

bool int_call(u32 n, DosRegs& r) {
    g_eax = r.eax, g_ebx = r.ebx, g_ecx = r.ecx, g_edx = r.edx, g_esi = r.esi, g_edi = r.edi;
    recomp_int(n);
    r.eax = g_eax, r.ebx = g_ebx, r.ecx = g_ecx, r.edx = g_edx, r.esi = g_esi, r.edi = g_edi;
    // "Below" is the carry condition, so zero means success.
    return recomp_cond(g_flag_k, g_flag_a, g_flag_b, kCondB) == 0;
}

}  // namespace crt
