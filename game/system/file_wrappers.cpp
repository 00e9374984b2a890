/*
 * Forwards stream calls to the C run-time library, each one after setting the critical-error count
 * back to zero. While a library call runs, DOS may enter the critical-error handler, which counts
 * in the same guest words and answers retry or fail. Failures of the character, line, seek and
 * position calls also go to the callback that file_error_handler_install stores; open, close, read
 * and write show theirs in the returned value alone.
 */
#include "game/system/file_wrappers.h"

#include "game/crt/interrupts.h"
#include "game/crt/streams.h"
#include "game/system/guest_frame.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kOpenVa = routine_va(kFileWrapperRoutines + 0),
    kCloseVa = routine_va(kFileWrapperRoutines + 1),
    kReadVa = routine_va(kFileWrapperRoutines + 2),
    kWriteVa = routine_va(kFileWrapperRoutines + 3),
    kGetcVa = routine_va(kFileWrapperRoutines + 4),
    kGetsVa = routine_va(kFileWrapperRoutines + 5),
    kPutcVa = routine_va(kFileWrapperRoutines + 6),
    kSeekVa = routine_va(kFileWrapperRoutines + 7),
    kTellVa = routine_va(kFileWrapperRoutines + 8),
    kInstallVa = routine_va(kFileWrapperRoutines + 9),
    kHandlerVa = routine_va(kFileWrapperRoutines + 10),
};

// Writes the limit as well as the count, so a limit changed elsewhere holds only until the next
// wrapper call.
void arm() {
    critical_error_count = 0;
    critical_error_limit = kCriticalErrorTries;
}

// The callback is a guest address, so the text is first placed where guest code can read it;
// `text` has to live until the call returns.
void report(const char* message) {
    const u32 callback = file_error_callback;
    if (!callback) return;
    GuestText text(message);
    ext::call_at<mb::guest::StackCaller, void>(callback, text.str());
}

}  // namespace

u32 file_open(gstr name, gstr mode) {
    FuncScope f(kOpenVa);
    arm();
    return crt::fopen(name, mode);
}

i32 file_close(u32 stream) {
    FuncScope f(kCloseVa);
    arm();
    return crt::fclose(stream);
}

u32 file_read(u32 buffer, u32 size, u32 count, u32 stream) {
    FuncScope f(kReadVa);
    arm();
    return crt::fread(buffer, size, count, stream);
}

u32 file_write(u32 buffer, u32 size, u32 count, u32 stream) {
    FuncScope f(kWriteVa);
    arm();
    return crt::fwrite(buffer, size, count, stream);
}

i32 file_getc(u32 stream) {
    FuncScope f(kGetcVa);
    arm();
    const i32 c = crt::fgetc(stream);
    // fgetc answers -1 at the end of the file too, so the callback also hears of an ordinary end.
    if (c == -1) report("Unable to read from file\n");
    return c;
}

gstr file_gets(gstr buffer, i32 size, u32 stream) {
    FuncScope f(kGetsVa);
    arm();
    const gstr line = crt::fgets(buffer, size, stream);
    // A null line likewise means end of file or an error.
    if (!line) report("Unable to read from file\n");
    return line;
}

i32 file_putc(i32 c, u32 stream) {
    FuncScope f(kPutcVa);
    arm();
    const i32 r = crt::fputc(c, stream);
    if (r == -1) report("Unable to write to file\n");
    return r;
}

i32 file_seek(u32 stream, i32 offset, i32 origin) {
    FuncScope f(kSeekVa);
    arm();
    const i32 r = crt::fseek(stream, offset, origin);
    if (r != 0) report("Unable to seek in file\n");
    return r;
}

i32 file_tell(u32 stream) {
    FuncScope f(kTellVa);
    arm();
    const i32 r = crt::ftell(stream);
    if (r == -1) report("Unable to determine file position\n");
    return r;
}

// A callback of 0 silences the reports, but the critical-error handler is installed all the same.
void file_error_handler_install(u32 callback) {
    FuncScope f(kInstallVa);
    file_error_callback = callback;
    crt::harderr(kHandlerVa);
}

// With the limit of 10, errors 1 to 9 within one wrapper call answer retry; the tenth brings the
// count to 10, no longer below the limit, and answers fail. Later errors fail too until arm() runs
// again.
u32 file_critical_error_handler(u32, u32, u32) {
    FuncScope f(kHandlerVa);
    critical_error_count += 1;
    return critical_error_count < critical_error_limit ? kCriticalRetry : kCriticalFail;
}

u32 file_critical_error_handler_va() {
    return kHandlerVa;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kOpenVa, file_open, Watcom);
MB_GUEST_ROUTINE(kCloseVa, file_close, Watcom);
MB_GUEST_ROUTINE(kReadVa, file_read, Watcom);
MB_GUEST_ROUTINE(kWriteVa, file_write, Watcom);
MB_GUEST_ROUTINE(kGetcVa, file_getc, Watcom);
MB_GUEST_ROUTINE(kGetsVa, file_gets, Watcom);
MB_GUEST_ROUTINE(kPutcVa, file_putc, Watcom);
MB_GUEST_ROUTINE(kSeekVa, file_seek, Watcom);
MB_GUEST_ROUTINE(kTellVa, file_tell, Watcom);
MB_GUEST_ROUTINE(kInstallVa, file_error_handler_install, Watcom);
// reached from the hard-error service as a far routine
MB_GUEST_ROUTINE(
    kHandlerVa, file_critical_error_handler,
    mb::guest::Conv<4, mb::guest::Pops::Callee, mb::guest::kAllButEax, mb::guest::Return::Far>);

}  // namespace sys
