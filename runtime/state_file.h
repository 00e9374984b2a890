// The guest state file ("D32S", version 1): the whole emulated machine (CPU state, descriptors,
// arenas, vectors, PC hardware state, current directory and DTA) and guest memory, video memory
// included. A state is only valid at the native point of execution it was saved at: the file
// records the stack depth from the run call and the guest's ESP, and a load anywhere else is
// refused.
#pragma once
#include "runtime/types.h"

constexpr u32 kStateVersion = 1;
constexpr u32 kStateBlockSize = 82468;
constexpr u32 kStateHeaderSize = 20;

// 0 on success, -1 on failure (no file is left behind, an earlier file of that name stays).
int dos32_state_save(const char* path, u32 tag);
// 0 on success; -1 when the file cannot be opened, is not a version 1 state of this size, holds
// impossible arena lists, or is cut short (then the stop request is set: the machine is half
// loaded); -2 when it belongs to another point of execution (nothing changed).
int dos32_state_load(const char* path, u32 tag);

namespace dos32 {
// Registers, at static-initialisation time, a function that every load runs after restoring
// (successful or not): modules drop transient state there (pending mouse events) and bring
// indices read from the file back into range.
struct StateLoadReset {
    explicit StateLoadReset(void (*fn)());
};
}  // namespace dos32
