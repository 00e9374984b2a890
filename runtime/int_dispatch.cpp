/*
 * Keeps a table of host services indexed by interrupt number. Registration objects fill it, and
 * run_int passes the register record to the matching entry or reports the number once when the
 * slot is empty.
 */
#include "runtime/int_dispatch.h"

#include "runtime/dos_regs.h"
#include "runtime/fault.h"

namespace {
dos32_int_service& service_slot(u32 n) {
    // A function-local static is built on first use, so registrations may run in any
    // static-initialisation order.
    static dos32_int_service services[256];
    return services[n & 0xFF];
}

// Use counts of the mouse functions 0 to 3Fh: only the first call of each is traced.
i32 int33_seen[64];

void trace_int(u32 n, const dos32_regs& r) {
    const u32 ax = dos::lo16(r.eax);
    if (n == 0x16) return;
    if (n == 0x21 && (dos::hi8(r.eax) == 0x2A || dos::hi8(r.eax) == 0x2C)) return;
    if (n == 0x33) {
        if (ax < 64 && int33_seen[ax]++ == 0)
            logf_("dos32: int 33h ax=%04X first use (0x%08X)\n", ax, g_cur_func);
        return;
    }
    logf_("dos32: int %02Xh ax=%04X bx=%04X cx=%04X dx=%04X (0x%08X)\n", n, ax, dos::lo16(r.ebx),
          dos::lo16(r.ecx), dos::lo16(r.edx), g_cur_func);
}
}  // namespace

IntServiceRegistration::IntServiceRegistration(u32 n, dos32_int_service service) {
    // A later registration for the same number replaces the earlier one.
    service_slot(n) = service;
}

dos32_int_service dos32_int_service_of(u32 n) {
    return service_slot(n);
}

void run_int(u32 n, dos32_regs& r) {
    n &= 0xFF;
    if (dos::tracing()) trace_int(n, r);
    if (dos32_int_service service = service_slot(n)) {
        service(r);
        return;
    }
    once("int", n, dos::lo16(r.eax));
}
