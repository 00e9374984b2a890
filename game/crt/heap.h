// The library's heap: blocks carved from memory that the DPMI host hands out, first fit, with
// neighbouring free blocks joined again.
#pragma once
#include "runtime/guest/memory_view.h"

namespace crt {

// A request of 0 bytes, or one that cannot be met, gives the null pointer.
u32 malloc(u32 size);
void free(u32 block);
u32 calloc(u32 count, u32 size);
u32 realloc(u32 block, u32 size);
// Usable size of a block handed out by malloc.
u32 msize(u32 block);

// Forgets every chunk (a new run starts with an empty heap).
void heap_reset();

}  // namespace crt
