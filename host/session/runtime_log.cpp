// A plain entry into the session log for modules that write to it without depending on the
// session host: one "info" line per call; a null text writes nothing.
#include "host/platform/logger.h"

void mb_runtime_log(const char* text) {
    if (text) mb::Log().Write("info", text);
}
