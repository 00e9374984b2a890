// Shared between the crash guard and the crash report writer; both run only inside the
// reporting signal handler, so nothing here allocates or locks.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <atomic>

#include "host/platform/crash_guard.h"

namespace mb::crash {

// Bounded text: characters that do not fit are dropped, the text stays zero-terminated.
struct text_buffer {
    char* data;
    size_t capacity;
    size_t length;
};

text_buffer text_init(char* data, size_t capacity);
void text_ch(text_buffer& b, char c);
void text_str(text_buffer& b, const char* text);
void text_dec(text_buffer& b, uint64_t value);
void text_hex(text_buffer& b, uint64_t value);  // lower case, no leading zeros, no "0x"
int write_text(const char* text);

struct map_entry {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    char perms[5];
    const char* path;
    size_t path_length;
};

void load_maps();
int find_mapping(uint64_t address, map_entry& entry);
void describe(text_buffer& b, uint64_t address);
void write_emergency_line(int signal, const siginfo_t* info, const void* context,
                          const char* reason, uint32_t code);
void write_report(int signal, const siginfo_t* info, const void* context, const char* reason,
                  uint32_t code);

// State of the crash guard that the report reads.
extern mb_crash_hooks_t hooks;
extern struct timespec start_time;
extern std::atomic<int32_t> owner_thread;
extern char line[4096];

uint64_t uptime_ms();

}  // namespace mb::crash
