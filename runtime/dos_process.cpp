#include "runtime/dos_process.h"

#include "runtime/int_dispatch.h"

void dos32_int21(dos32_regs& r) {
    const u32 ah = (r.eax >> 8) & 0xFF;
    switch (ah) {
        case 0x00: dos32_terminate(0);
        case 0x4C: dos32_terminate(static_cast<int>(r.eax & 0xFF));
        default:
            once("int 21h", ah, r.eax & 0xFF);
            r.eax = (r.eax & 0xFFFF0000u) | 1;  // invalid function
            r.eflags |= 1;
            return;
    }
}

namespace {
void int20(dos32_regs&) { dos32_terminate(0); }
const IntServiceRegistration int20_reg{0x20, int20};
const IntServiceRegistration int21_reg{0x21, dos32_int21};
}  // namespace
