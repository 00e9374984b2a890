// Fatal guest faults: the handler the run call installs for segmentation, bus, floating-point
// and illegal-instruction signals, and the report of the guest's situation.
#pragma once
#include <cstddef>

#include "runtime/types.h"

void dos32_install_fault_handlers();

// The access kind of a fatal signal for the report: 1 read, 2 write (from the signal's
// context), 0 when no address applies.
i32 fault_access(int sig, const void* context);

// Writes the report of a guest fault to standard error. access: 0 none, 1 read, 2 write.
void fault_report(const char* what, const void* host_address, i32 access);

// One-line description of the guest's situation for crash reports; returns its length.
int dos32_describe_context(char* buffer, std::size_t size);

// The runtime's formatted diagnostic line writer: formats onto standard error.
void logf_(const char* format, ...) __attribute__((format(printf, 1, 2)));
