// DOS process services of INT 21h (console, drives, version, vectors, date and time, memory
// blocks, exec and termination), the BIOS services answered beside them (equipment, memory size,
// system services, real-time clock) and the multiplex interrupt.
#pragma once
#include "runtime/guest_call.h"
#include "runtime/run.h"

// Guest seconds to let pass before INT 21h AH=0Bh answers; 0 means none.
extern double dos32_kbhit_idle;
// Runs a child program (path, command tail); its exit code, negative for failure. Null here.
extern int (*dos32_on_exec)(const char* program, const char* tail);
// Return code of the last child program (INT 21h AH=4Dh).
extern i32 child_rc;

void dos32_int21(dos32_regs& r);
