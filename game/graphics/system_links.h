// The few services of the guest's system layer that the 2D layer needs: heap blocks that name
// their purpose, and the fatal-error end of the program.
#pragma once
#include "runtime/types.h"

namespace gfx {

// A heap block of `size` bytes; a request that cannot be met ends the program with
// "OUT OF MEMORY allocating: %s (%d bytes)". Never returns 0.
u32 mem_alloc(u32 size, const char* tag);
void mem_free(u32 block);

// Writes the message to standard error and ends the program with exit code 1.
[[noreturn]] void fatal_error(const char* message);

}  // namespace gfx
