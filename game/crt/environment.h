// The program's surroundings as DOS hands them over: the environment block and the program path.
#pragma once
#include "game/crt/strings.h"

namespace crt {

// The value of the environment variable `name` (compared as written), or null when the
// environment holds no such variable. A variable with an empty value gives an empty text.
gstr getenv(gstr name);

// The program's own path, which DOS places after the environment block.
gstr program_path();

}  // namespace crt
