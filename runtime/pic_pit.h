// The emulated interrupt controllers' command and mask ports and the interval timer's counter
// and command ports. The masks and in-service bytes themselves live with interrupt delivery.
#pragma once
#include "runtime/types.h"

// Per controller: reads of the command port return the in-service byte (1) or the request
// register (0, which reads as 0).
extern u8 pic_read_isr[2];

// Divisor of timer counter 2 (counter 0's is `pit_div`), the shared low/high toggle of divisor
// writes, the byte toggles of counter reads, and the last timer command byte.
extern u32 pit2_div;
extern u32 pit_lohi, pit_latch, pit2_latch, pit_mode_byte;

u8 pic_port_read(u32 port);
void pic_port_write(u32 port, u8 value);

// Counter read (ports 40h and 42h).
u8 pit_counter_read(u32 port);
// Divisor byte (ports 40h and 42h) and timer command (port 43h).
void pit_port_write(u32 port, u8 value);
