#include "runtime/int_dispatch.h"

namespace {
dos32_int_service& service_slot(u32 n) {
    static dos32_int_service services[256];
    return services[n & 0xFF];
}
}  // namespace

IntServiceRegistration::IntServiceRegistration(u32 n, dos32_int_service service) {
    service_slot(n) = service;
}

dos32_int_service dos32_int_service_of(u32 n) { return service_slot(n); }

void run_int(u32 n, dos32_regs& r) {
    if (dos32_int_service service = service_slot(n)) {
        service(r);
        return;
    }
    once("int", n & 0xFF, r.eax & 0xFFFF);
}
