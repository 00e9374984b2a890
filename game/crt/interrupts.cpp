/*
 * Passes guest register blocks to the host's interrupt service and installs the critical-error
 * handler through DOS.
 */
#include "game/crt/interrupts.h"

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "runtime/guest/routine.h"

namespace crt {

u32 int386(i32 n, u32 in, u32 out) {
    // Copied before the call, so `in` and `out` may be the same block.
    const Regs386 a = *mb::guest::GuestPtr<Regs386>(in).operator->();
    DosRegs r;
    r.eax = a.eax, r.ebx = a.ebx, r.ecx = a.ecx, r.edx = a.edx, r.esi = a.esi, r.edi = a.edi;
    // Only the low byte of n counts; a failed call is reported as carry 1 in the result block.
    const bool ok = int_call(static_cast<u32>(n) & 0xFF, r);
    Regs386* b = mb::guest::GuestPtr<Regs386>(out).operator->();
    b->eax = r.eax, b->ebx = r.ebx, b->ecx = r.ecx, b->edx = r.edx, b->esi = r.esi, b->edi = r.edi;
    b->cflag = ok ? 0 : 1;
    return r.eax;
}

i32 harderr(u32 handler) {
    DosRegs r;
    r.eax = 0x2524;  // set interrupt vector 24h to DS:EDX
    r.edx = handler;
    return dos(r) ? 0 : -1;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(90), int386, Watcom);
MB_GUEST_ROUTINE(routine_va(91), harderr, Watcom);

}  // namespace crt
