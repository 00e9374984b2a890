// The guest program's one way to stop on an error and one way to ask the player a question:
// a formatted message in the framed text-mode box, a key, then the end of the program or the
// caller's answer. Both are wrapped by the message hooks, which may swap the format for a
// translation during the call.
#pragma once
#include <initializer_list>

#include "game/crt/strings.h"

namespace sys {

using crt::gstr;

constexpr u32 kFatalErrorVa = 0x41AF20;
constexpr u32 kMessagePromptVa = 0x41B000;
// The screen mode recorded by the start-up: 200 once the game's graphics mode is up.
constexpr u32 kRecordedScreenMode = 0x69C49A;
// The message text block lives in the routine's frame.
constexpr u32 kMessageBufferSize = 4096;

// fatal_error(format, ...): the arguments after the format, as 32-bit guest values.
[[noreturn]] void fatal_error(gstr format, std::initializer_list<u32> args = {});
// message_prompt(key, format, ...): key is the address of a 32-bit variable for the key, or 0.
void message_prompt(u32 key_at, gstr format, std::initializer_list<u32> args = {});

// The same with a host text put on the guest stack as the format.
[[noreturn]] void fatal_error_text_at(const char* format, std::initializer_list<u32> args = {});
void message_prompt_text(u32 key_at, const char* format, std::initializer_list<u32> args = {});

[[noreturn]] void fatal_read_error(gstr name);
[[noreturn]] void fatal_write_error(gstr name);
[[noreturn]] void fatal_error_text(gstr text);

// Open a file until it opens, asking the player after every failure; never return 0.
u32 file_open_cd_retry(gstr name);
u32 file_open_write_retry(gstr name);
u32 file_open_read_retry(gstr name);

// Builds the MessageBoxText at `block` from the format and its guest argument list; the text is
// cut to what the buffer holds.
void message_text_build(u32 block, gstr format, u32 va_list);

}  // namespace sys
