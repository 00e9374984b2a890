// The session marker: "session.last_exit" is -1 while a windowed session runs and absent after
// a clean end, so the next start can tell that the last one ended unexpectedly.
#pragma once

namespace mb::session {

// Writes only the marker into the settings file (no other change the session holds), leaving
// a file that exists but cannot be read untouched.
void MarkSessionOpen(bool open);

}  // namespace mb::session
