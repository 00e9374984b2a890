// Port input and output of the emulated PC hardware: every IN, OUT, INS and OUTS of translated
// code comes here and is answered by the interrupt controllers, the interval timer, the keyboard
// controller, the game port, the VGA registers and the VGA status port.
#pragma once
#include "runtime/types.h"

// Optional host handlers for ports the runtime does not answer; they return non-zero when they
// took the access. The system leaves them unset.
extern int (*dos32_port_in)(u32 port, u8* value);
extern int (*dos32_port_out)(u32 port, u8 value);

u8 recomp_in8(u32 port);
u16 recomp_in16(u32 port);
u32 recomp_in32(u32 port);
void recomp_out8(u32 port, u32 value);
void recomp_out16(u32 port, u32 value);
void recomp_out32(u32 port, u32 value);
// REP INS and REP OUTS: count elements of size bytes; the guest address moves by size x step
// (step +1 or -1 by the direction flag) after each element.
void recomp_ins(u32 port, u32 address, i32 size, u32 count, i32 step);
void recomp_outs(u32 port, u32 address, i32 size, u32 count, i32 step);

// Retrace-status reads since the last forced poll step.
extern u32 spin;

// Number of byte reads of a port (modulo 1,024) in this run.
u32 dos32_port_reads(u32 port);
// A new run starts with no reads counted and the spin count at 0.
void dos32_ports_reset_counters();
// Writes "dos32: port %03X read %u times" for every port that was read.
void dos32_ports_trace_counts();
