/*
 * Maps report status codes to English labels through one fixed table, and reduces a player's test
 * answer to one of two known values or an empty string.
 */
#include "reports/tracked_report.h"

namespace mb {
namespace {

struct StatusRow {
    std::string_view code;
    const char* text;
};

constexpr StatusRow kStatuses[] = {
    {"new", "New"},
    {"investigating", "Investigating"},
    {"awaiting_player_test", "Awaiting player test"},
    {"fixed", "Fixed"},
    {"cannot_reproduce", "Cannot reproduce"},
    {"duplicate", "Duplicate"},
    {"not_a_bug", "Not a bug"},
    {"closed", "Closed"},
};

}  // namespace

const char* ReportStatusText(std::string_view code) {
    // The whole code must match, case included: "fixed" gives "Fixed", "FIXED" gives null.
    for (const auto& row : kStatuses)
        if (row.code == code) return row.text;
    return nullptr;
}

std::string ValidTestFeedback(std::string_view answer) {
    return answer == "fixed" || answer == "not_fixed" ? std::string(answer) : std::string();
}

}  // namespace mb
