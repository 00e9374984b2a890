// Port input and output of the emulated PC hardware.
#pragma once
#include "runtime/types.h"

// Optional host handlers for ports the runtime does not serve; they return non-zero when they
// took the access.
extern int (*dos32_port_in)(u32 port, u32 size, u32* value);
extern int (*dos32_port_out)(u32 port, u32 size, u32 value);

// Counts one read of the port (the trace lists every port read at the end of a run).
void dos32_port_count_read(u32 port);
void dos32_ports_reset_counters();
// Writes "dos32: port %03X read %u times" for every port that was read.
void dos32_ports_trace_counts();
