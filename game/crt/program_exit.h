// Program end: the exit list and the library's exit.
#pragma once
#include "runtime/types.h"

namespace crt {

// Registers a guest routine (its guest address) to run at exit; 0 on success, -1 when full.
i32 atexit(u32 routine);
// Runs the registered routines last registered first, flushes and closes the streams and ends
// the program through DOS with the code.
[[noreturn]] void exit(i32 code);

}  // namespace crt
