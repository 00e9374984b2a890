// Software-interrupt calls of the run-time library and its hard-error service.
#pragma once
#include "runtime/guest/memory_view.h"

namespace crt {

#pragma pack(push, 1)
// The register block of the library's interrupt call.
struct Regs386 {
    u32 eax, ebx, ecx, edx, esi, edi, cflag;
};
#pragma pack(pop)
MB_RECORD_SIZE(Regs386, 28);

// Performs software interrupt n with the registers of `in`, stores the results (and the carry)
// in `out` and returns EAX.
u32 int386(i32 n, u32 in, u32 out);

// Installs a guest routine as the DOS critical-error handler (interrupt 24h).
i32 harderr(u32 handler);

}  // namespace crt
