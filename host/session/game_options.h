// The game's three Options-screen values written back into its CONFIG copy in the user's config
// folder, half a second after the last change and once more at shutdown.
#pragma once

namespace mb::session {

// steady-clock seconds at which a write is due; 0 = nothing pending.
extern double g_options_due;

// Asks for a write. While the game runs, the write happens on the game thread at its next poll,
// so it never races the guest's own access to CONFIG or reads guest memory from another thread.
void WriteGameOptions();
// Writes at once from the calling thread (the game must not be running).
void WriteGameOptionsNow();
// True while a requested write has not happened yet.
bool GameOptionsWritePending();
// Connects the game-thread side of the writer (the runtime's end-of-poll hook).
void InstallGameOptionsWriter();

}  // namespace mb::session
