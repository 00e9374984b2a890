// Translated code's DOS get-vector and set-vector calls (INT 21h functions 35h and 25h) for an
// interrupt number, as guest modules that install interrupt handlers make them.
#pragma once
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/guest_call.h"

namespace mb::guest {

struct FarVector {
    u32 offset;
    u16 selector;
};

inline FarVector dos_vector_get(u8 n) {
    g_eax = 0x3500u | n;
    recomp_int(0x21);
    return {g_ebx, g_seg_es};
}

inline void dos_vector_set(u8 n, u32 offset, u16 selector) {
    const u16 saved_ds = g_seg_ds;
    recomp_set_seg(kSegDS, selector);
    g_eax = 0x2500u | n;
    g_edx = offset;
    recomp_int(0x21);
    recomp_set_seg(kSegDS, saved_ds);
}

}  // namespace mb::guest
