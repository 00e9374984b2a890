// Console and timing services of the run-time library: key test and read, text output, delay.
#pragma once
#include "runtime/types.h"

namespace crt {

// Non-zero when the DOS console input holds a key (or a pushed-back one).
i32 kbhit();
// Reads one key without echo, waiting for it: extended keys come as 0 then their scan code.
i32 getch();
// Pushes one key back for the next getch.
i32 ungetch(i32 c);
// Writes one character at the text cursor (DOS direct console output).
i32 putch(i32 c);
// Lets the given number of milliseconds of guest time pass.
void delay(u32 ms);

}  // namespace crt
