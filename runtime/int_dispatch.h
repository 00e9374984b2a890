// Software-interrupt dispatch: each emulated service registers the interrupt numbers it serves.
#pragma once
#include "runtime/guest_call.h"

using dos32_int_service = void (*)(dos32_regs& r);

// Registers the service of interrupt n (static-initialisation time).
struct IntServiceRegistration {
    IntServiceRegistration(u32 n, dos32_int_service service);
};

dos32_int_service dos32_int_service_of(u32 n);
