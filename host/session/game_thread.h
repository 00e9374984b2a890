// The game thread: runs the guest program inside the runtime's run call and publishes its
// exit code; the main thread only asks it to stop and waits a bounded time.
#pragma once

namespace mb::session {

// Starts the detached game thread with a 256 MiB stack; false when it cannot be created.
bool StartGameThread();

// Called by the game thread when the guest program has ended (closes the window).
extern void (*g_on_game_ended)();

// Sets the stop request and waits up to `steps` times 20 ms while the game still runs;
// returns the published exit code (-1 when it did not end in time).
int StopAndWait(int steps);

// Waits without asking the game to stop.
int WaitForGame(int steps);

}  // namespace mb::session
