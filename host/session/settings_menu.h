// The session host's side of the in-game settings menu: the values it shows, gathered afresh
// for every input, and what a changed record does to the session.
#pragma once

#include "assists/overlay/settings_menu.h"

namespace mb::session {

// Fills the record from the live presentation settings and switches.
void MenuValues(sm_values_t* values);
// Acts on the flags of one menu input: bit 0 applies the values, bit 1 logs the close.
void MenuResult(int flags, const sm_values_t& values);
// Makes the record the session's settings, logs each changed aid and stores everything.
void ApplyMenuValues(const sm_values_t& values);

}  // namespace mb::session
