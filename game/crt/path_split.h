// Splitting a DOS path into drive, folder, name and extension.
#pragma once
#include "game/crt/strings.h"

namespace crt {

// Any of the outputs may be null. drive keeps its colon ("C:"), dir its trailing separator,
// ext its dot.
void splitpath(gstr path, gstr drive, gstr dir, gstr fname, gstr ext);

}  // namespace crt
