// The game's heap wrappers: every block carries a tag naming its purpose, is traced to the debug
// log at debug level 1 and never comes back null (no memory ends the program).
#pragma once
#include "game/crt/strings.h"
#include "runtime/guest/memory_view.h"

namespace sys {

using crt::gstr;

constexpr u32 kMemAllocVa = 0x45EC22;

// Set from the settings file: level 1 traces the heap into the open debug log.
constexpr mb::guest::Global<u8> debug_level{0x69CAF6};
constexpr mb::guest::Global<u32> debug_log{0x699DC4};

u32 mem_alloc(u32 size, gstr tag);
u32 mem_calloc(u32 count, u32 size, gstr tag);
void mem_free(u32 block);

}  // namespace sys
