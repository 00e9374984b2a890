// The reports sent from this computer, kept in "bug_reports.json" in the user folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reports/tracked_report.h"

namespace mb {

inline constexpr char kReportHistoryFile[] = "bug_reports.json";
// Applied after sorting, so going over it drops the oldest reports.
inline constexpr size_t kMaxTrackedReports = 50;

// Set file before calling Load, Save or Add, which use it as it stands.
struct ReportHistory {
    std::filesystem::path file;
    std::vector<TrackedReport> reports;

    void Load();
    bool Save() const;
    bool HasUnseen() const;
    bool HasUnseenMessage() const;
    std::string NextUnseen() const;
    bool Add(TrackedReport report);
    // Changes only memory and returns false for an unknown ticket; call Save afterwards.
    bool Remove(std::string_view ticket);
    bool Apply(const std::vector<ReportStatus>& statuses, const std::vector<std::string>& asked);
    // Clears both unseen marks in memory, so a Save has to follow for them to stay cleared.
    bool MarkSeen(std::string_view ticket);
    bool RecordTestFeedback(std::string_view ticket, int64_t revision, std::string_view result);
};

std::string ReportHistoryText(const std::vector<TrackedReport>& reports);

}  // namespace mb
