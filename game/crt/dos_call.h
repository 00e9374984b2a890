// The library's way to the operating system: DOS and DPMI services through software interrupts,
// served by the runtime exactly as for any other guest code.
#pragma once
#include "runtime/types.h"

namespace crt {

struct DosRegs {
    u32 eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};

// Performs INT n with the given registers; returns true when the service cleared the carry.
// The registers the service returns are written back into r.
bool int_call(u32 n, DosRegs& r);

inline bool dos(DosRegs& r) { return int_call(0x21, r); }

}  // namespace crt
