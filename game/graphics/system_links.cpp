/*
 * Wraps the guest heap so that callers need no check for a failed allocation.
 */
#include "game/graphics/system_links.h"

#include <cstdio>

#include "game/crt/heap.h"
#include "game/crt/program_exit.h"

namespace gfx {

u32 mem_alloc(u32 size, const char* tag) {
    const u32 block = crt::malloc(size);
    if (block == 0) {
        // A long tag is cut off by snprintf to fit, so the message stays terminated.
        char message[160];
        std::snprintf(message, sizeof message, "OUT OF MEMORY allocating: %s (%d bytes)", tag,
                      static_cast<int>(size));
        fatal_error(message);
    }
    return block;
}

void mem_free(u32 block) {
    crt::free(block);
}

void fatal_error(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    crt::exit(1);
}

}  // namespace gfx
