// The stream file calls of the guest program: thin wrappers around the run-time library that
// re-arm the critical-error retry counter before every call and report failed character reads,
// line reads, character writes, seeks and position queries through one error callback.
#pragma once
#include "game/crt/strings.h"
#include "runtime/guest/memory_view.h"

namespace sys {

using crt::gstr;
using mb::guest::Global;

// The routine that takes one message text (printf-style, no further arguments); 0: none.
constexpr Global<u32> file_error_callback{0x60A0D8};
// Critical errors after which the handler answers "fail", and those met since the last wrapper
// call began.
constexpr Global<u32> critical_error_limit{0x60A0DC};
constexpr Global<u32> critical_error_count{0x60A0E0};

constexpr u32 kCriticalErrorTries = 10;
// The DOS critical-error handler's answers.
constexpr u32 kCriticalRetry = 1;
constexpr u32 kCriticalFail = 3;

u32 file_open(gstr name, gstr mode);
i32 file_close(u32 stream);
u32 file_read(u32 buffer, u32 size, u32 count, u32 stream);
u32 file_write(u32 buffer, u32 size, u32 count, u32 stream);
i32 file_getc(u32 stream);
gstr file_gets(gstr buffer, i32 size, u32 stream);
i32 file_putc(i32 c, u32 stream);
i32 file_seek(u32 stream, i32 offset, i32 origin);
i32 file_tell(u32 stream);

// Stores the callback and installs file_critical_error_handler for interrupt 24h.
void file_error_handler_install(u32 callback);
// Counts one critical error and answers retry while the count stays below the limit.
u32 file_critical_error_handler(u32 device_error, u32 error_code, u32 device_header);

u32 file_critical_error_handler_va();

}  // namespace sys
