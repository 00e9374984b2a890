// The records shared by the report client, the history and the My reports panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mb {

struct TrackedReport {
    std::string ticket;
    std::string receipt;
    int64_t submitted_at = 0;
    std::string description;
    std::string log_file;
    std::string launcher_version;
    std::string game_build;
    std::string operating_system;
    std::string status;
    int64_t status_updated_at = 0;
    std::string fixed_version;
    std::string player_message;
    std::string test_feedback;
    int64_t test_feedback_revision = 0;
    bool unseen = false;
    bool message_unseen = false;
    bool unavailable = false;
};

struct ReportStatus {
    std::string ticket;
    std::string status;
    int64_t status_updated_at = 0;
    std::string fixed_version;
    std::string player_message;
    std::string test_feedback;
};

inline constexpr char kAwaitingPlayerTest[] = "awaiting_player_test";

// The English text of a status code, or null for a code the client does not know.
const char* ReportStatusText(std::string_view code);
// "fixed" or "not_fixed" as given; anything else becomes empty.
std::string ValidTestFeedback(std::string_view answer);

}  // namespace mb
