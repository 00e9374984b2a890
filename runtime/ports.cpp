#include "runtime/ports.h"

#include <cstdio>
#include <cstring>

int (*dos32_port_in)(u32, u32, u32*) = nullptr;
int (*dos32_port_out)(u32, u32, u32) = nullptr;

namespace {
u32 port_reads[1024];
}

void dos32_port_count_read(u32 port) { ++port_reads[port & 0x3FF]; }

void dos32_ports_reset_counters() { std::memset(port_reads, 0, sizeof port_reads); }

void dos32_ports_trace_counts() {
    for (u32 p = 0; p < 1024; ++p) {
        if (port_reads[p]) std::fprintf(stderr, "dos32: port %03X read %u times%c", p, port_reads[p], '\n');
    }
}
