// DPMI 0.9 services (INT 31h): descriptors, DOS memory, extended memory, interrupt vectors,
// real-mode interrupts and information.
#pragma once
#include "runtime/guest_call.h"

// Real-mode interrupt vectors: segment in the high half, offset in the low half. Stored and
// reported, never called.
extern u32 rmvec[256];

// Index of the lowest absent descriptor from 64 up, marked present with base and limit 0;
// -1 when none is free.
int dos32_alloc_descriptor();

void dos32_int31(dos32_regs& r);
