// The crash report text and the names under which a session's crash files are kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef struct crash_report_t {
    const char* title;
    const char* reason;
    const char* product;
    const char* port_build;
    uint64_t uptime_ms;
    int32_t signal;
    int32_t signal_code;
    uint32_t exception_code;
    uint32_t exception_flags;
    uint64_t address;
    const char* module;
    uint32_t parameter_count;
    uint64_t parameters[15];
    int32_t has_fault_address;
    uint64_t fault_address;
    uint64_t thread_id;
    uint64_t process_id;
    const char* session;
    const char* original_game;
    const char* extra_text;
} crash_report_t;

// Length written; 0 and nothing written when out is null or size is 0.
size_t crash_report_format(const crash_report_t* report, char* out, size_t size);
const char* crash_exception_name(uint32_t code);
const char* crash_signal_name(int signal);
// stem.dmp for index below 2, else stem_index.dmp; 1 when the path fitted.
int crash_dump_path(char* out, size_t size, const char* source, int index);
}
