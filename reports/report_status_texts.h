// What the player reads about a tracked report: its status line, the fix-test state and the
// one-line preview of its description.
#pragma once

#include <string>
#include <string_view>

#include "reports/tracked_report.h"

namespace mb {

enum class PlayerTest : int32_t { None = 0, Asking = 1, ConfirmedFixed = 2, StillHappening = 3 };

std::string ReportStatusLine(const TrackedReport& report);
PlayerTest PlayerTestOf(const TrackedReport& report);
std::string ReportPreview(std::string_view description);

}  // namespace mb
