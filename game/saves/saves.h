// Saved games and level state files as far as the start-up relies on them. Until the saved-game
// module lands these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace saves {

constexpr u32 kMazeNameTable = 0x4E5D44;  // 23 names of 9 bytes, indexed by maze number
constexpr u32 kMazeNameBytes = 9;

// Deletes the state file "savegame\%s.SAV" of each of the mazes 1 to 22.
void level_state_files_delete();

}  // namespace saves
