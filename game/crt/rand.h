// The run-time library's pseudo-random generator: one 32-bit linear congruential sequence for
// the whole guest program; the order of draws is part of the game's behaviour.
#pragma once
#include "runtime/types.h"

namespace crt {

// Advances the seed (seed * 1103515245 + 12345) and returns bits 16..30 of it: 0..32767.
i32 rand();
void srand(u32 seed);
i32 abs(i32 v);

}  // namespace crt
