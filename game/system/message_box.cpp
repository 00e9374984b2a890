/*
 * Shows formatted messages in a text mode box, either to end the program or to ask for a key, and
 * builds the file opening loops on top of that. Host callers put the variable arguments on the
 * guest stack and go through the guest routine, so host and guest calls reach the same bodies with
 * the same stack layout. The body formats the text into a block on the guest stack, draws it and
 * waits for a key. g_esp has to be exact throughout, since the arguments are found relative to it.
 */
#include "game/system/message_box.h"

#include "game/crt/console.h"
#include "game/crt/format.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"
#include "game/system/text_box.h"

namespace sys {
namespace {
using mb::guest::FuncScope;
using mb::guest::StackCaller;

enum : u32 {
    kReadErrorVa = routine_va(kMessageRoutines + 0),
    kWriteErrorVa = routine_va(kMessageRoutines + 1),
    kErrorTextVa = routine_va(kMessageRoutines + 2),
    kCdRetryVa = routine_va(kMessageRoutines + 3),
    kWriteRetryVa = routine_va(kMessageRoutines + 4),
    kReadRetryVa = routine_va(kMessageRoutines + 5),
};

// The box is drawn centred with its double frame, the cursor put on the bottom row.
void show(u32 block) {
    text_mode_box_draw(-1, -1, -1, -1, 2, block);
    ext::bios_cursor_set(1, 24);
}

void fatal_error_body(gstr format) {
    FuncScope f(kFatalErrorVa);
    // Taken before the GuestFrame below lowers g_esp; afterwards the same offset would point into
    // the block.
    const u32 va_list = g_esp + 8;  // behind the return address and the format
    GuestFrame block(kMessageBufferSize);
    message_text_build(block.addr(), format, va_list);
    show(block.addr());
    ext::kbd_get_key();
    crt::delay(2500);
    ext::text_screen_clear();
    ext::game_exit(1);
}

void message_prompt_body(u32 key_at, gstr format) {
    FuncScope f(kMessagePromptVa);
    const u32 va_list = g_esp + 12;  // behind the return address, the key address and the format
    GuestFrame block(kMessageBufferSize);
    message_text_build(block.addr(), format, va_list);
    show(block.addr());
    const i32 key = ext::kbd_get_key();
    // A key address of 0 means that the caller only wants the pause, and the key is dropped.
    if (key_at) wr32(key_at, static_cast<u32>(key));
    ext::video_mode_restore(static_cast<i16>(rd16(kRecordedScreenMode)), 1);
}

}  // namespace

MB_GUEST_HOOKED(kFatalErrorVa, fatal_error, fatal_error_body, StackCaller)
MB_GUEST_HOOKED(kMessagePromptVa, message_prompt, message_prompt_body, StackCaller)

// The variadic arguments go on the guest stack first, above the fixed ones.
namespace {
// Pushes from last to first, so the first argument ends at the lowest address, where the format's
// first conversion looks. For {name, size} the size is pushed first and the name lies just below
// it.
void push_args(std::initializer_list<u32> args) {
    for (auto it = args.end(); it != args.begin();) guest_push32(*--it);
}
}  // namespace

void fatal_error(gstr format, std::initializer_list<u32> args) {
    push_args(args);
    fatal_error_through(format);
    // Keeps control from coming back to the caller should the guest routine return, which is also
    // why the pushed arguments are not taken off.
    dos32_terminate(1);
}

void message_prompt(u32 key_at, gstr format, std::initializer_list<u32> args) {
    // The pushed arguments are dropped by putting g_esp back. Callers hold GuestFrames that add
    // their size to g_esp when they end, so a leftover word would shift all of them.
    const u32 esp = g_esp;
    push_args(args);
    message_prompt_through(key_at, format);
    g_esp = esp;
}

void fatal_error_text_at(const char* format, std::initializer_list<u32> args) {
    GuestText text(format);
    fatal_error(text.str(), args);
}

void message_prompt_text(u32 key_at, const char* format, std::initializer_list<u32> args) {
    GuestText text(format);
    message_prompt(key_at, text.str(), args);
}

// Builds the block the box drawing takes: a line count, the byte '@', then the lines one after
// another, each ended by a zero. The text "a\nb" becomes 2, '@', 'a', 0, 'b', 0.
void message_text_build(u32 block, gstr format, u32 va_list) {
    wr8(block, 1);
    wr8(block + 1, '@');
    // a longer message is cut: at most kMessageBufferSize - 3 characters and the terminator
    const u32 room = kMessageBufferSize - 2;
    i32 n = crt::vsnprintf(gstr(block + 2), room, format, va_list);
    if (n < 0) n = 0;
    // The formatter may report the length the whole text would have had. Without the cut the loop
    // below would search, and change, bytes behind the block.
    if (static_cast<u32>(n) > room - 1) n = static_cast<i32>(room - 1);
    u8 lines = 1;
    for (u32 i = 0; i < static_cast<u32>(n); ++i) {
        if (rd8(block + 2 + i) == '\n') {
            wr8(block + 2 + i, 0);
            // The count starts at 1 and grows with each line break, so a break at the very end
            // adds an empty last line.
            ++lines;
        }
    }
    wr8(block, lines);
}

void fatal_read_error(gstr name) {
    FuncScope f(kReadErrorVa);
    fatal_error_text_at("Error in reading %s", {name.addr()});
}

void fatal_write_error(gstr name) {
    FuncScope f(kWriteErrorVa);
    fatal_error_text_at("Error in writing %s", {name.addr()});
}

void fatal_error_text(gstr text) {
    FuncScope f(kErrorTextVa);
    fatal_error(text);
}

namespace {
// Returns only with an open stream. After a failure N or n ends the program and any other key
// tries again. The key cell and both texts are made once, outside the loop, so repeated tries take
// no further guest stack.
u32 open_with_retry(gstr name, const char* mode, const char* prompt) {
    GuestFrame key(4);
    GuestText mode_text(mode);
    GuestText prompt_text(prompt);
    for (;;) {
        const u32 stream = file_open(name, mode_text.str());
        if (stream) return stream;
        message_prompt(key.addr(), prompt_text.str(), {name.addr()});
        if (crt::toupper(static_cast<i32>(rd32(key.addr()))) == 'N') ext::game_exit(1);
    }
}
}  // namespace

u32 file_open_cd_retry(gstr name) {
    FuncScope f(kCdRetryVa);
    return open_with_retry(name, "rb", "Cannot locate %s on the CD.  Retry? (Y/N)");
}

// Mode "wb" creates the file or empties an existing one, so a successful return means that the old
// contents are gone.
u32 file_open_write_retry(gstr name) {
    FuncScope f(kWriteRetryVa);
    return open_with_retry(name, "wb", "Error writing %s.  Retry? (Y/N)");
}

u32 file_open_read_retry(gstr name) {
    FuncScope f(kReadRetryVa);
    return open_with_retry(name, "rb", "Error reading %s.  Retry? (Y/N)");
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kReadErrorVa, fatal_read_error, Watcom);
MB_GUEST_ROUTINE(kWriteErrorVa, fatal_write_error, Watcom);
MB_GUEST_ROUTINE(kErrorTextVa, fatal_error_text, StackCaller);
MB_GUEST_ROUTINE(kCdRetryVa, file_open_cd_retry, Watcom);
MB_GUEST_ROUTINE(kWriteRetryVa, file_open_write_retry, Watcom);
MB_GUEST_ROUTINE(kReadRetryVa, file_open_read_retry, Watcom);

}  // namespace sys
