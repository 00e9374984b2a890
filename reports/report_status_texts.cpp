/*
 * Derives what the player sees from a report's stored fields; an unrecognised status is shown as
 * its raw text.
 */
#include "reports/report_status_texts.h"

#include "reports/incident_package.h"
#include "text/interface_lookup.h"

namespace mb {

std::string ReportStatusLine(const TrackedReport& report) {
    if (report.status == "fixed" && !report.fixed_version.empty())
        return std::string(Tr("Fixed in version")) + " " + report.fixed_version;
    if (const char* text = ReportStatusText(report.status)) return Tr(text);
    return report.status;
}

PlayerTest PlayerTestOf(const TrackedReport& report) {
    if (report.status != kAwaitingPlayerTest) return PlayerTest::None;
    // Feedback given for an earlier status revision does not count, so the player is asked again.
    if (report.test_feedback_revision != report.status_updated_at) return PlayerTest::Asking;
    if (report.test_feedback == "not_fixed") return PlayerTest::StillHappening;
    if (report.test_feedback == "fixed") return PlayerTest::ConfirmedFixed;
    return PlayerTest::Asking;
}

std::string ReportPreview(std::string_view description) {
    // The limit counts characters, while the result is a byte position for cutting the text.
    size_t bytes = BytesOfCharacters(description, 60);
    std::string out(description.substr(0, bytes));
    for (char& c : out)
        if (c == '\n') c = ' ';
    if (bytes < description.size()) out += "...";
    return out;
}

}  // namespace mb
