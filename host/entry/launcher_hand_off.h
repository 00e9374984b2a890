// Runs the launcher window for the session host: the game side over the installation modules
// and the Bug Report page in its place.
#pragma once
#include "host/session/session_services.h"

namespace mb::entry {

mb::session::LauncherResult RunLauncherWindow();

}  // namespace mb::entry
