// The input steps of the host tick: the synthetic Escape of a movie skip, and the controller
// given to the settings menu, the full map or the game.
#pragma once

#include "present/pad.h"

namespace mb::session {

// Turns a requested movie skip into an Escape press and, 150 ms later or once the movie has
// ended, its release.
void MovieSkipStep();
// Routes one reading of the controller; pad_ok is 0 when no controller could be read.
void RouteController(int pad_ok, const present_pad& pad, int view_width, double seconds);
// Reads the controller and routes it.
void ControllerStep(int view_width, double seconds);
// Forgets the controller routing state (tests and a fresh session).
void ResetTickInput();

}  // namespace mb::session
