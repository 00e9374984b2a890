// The session host's gates to the full map over the running game.
#pragma once

namespace mb::session {

// Opens the map when it may be shown: not already open, no settings menu, not the plain
// renderer, a picture that allows it and a known level. `reason` names who asked.
bool OpenMap(const char* reason);
// Closes an open map; the reason, when given, is logged in parentheses.
void CloseMap(const char* reason);

}  // namespace mb::session
