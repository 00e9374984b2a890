/*
 * Keeps the list of sent reports in memory and mirrors it in one JSON file. Load fills the list
 * from the file, and Save writes it back whole through WritePrivateFile, so the member names in
 * ReportText and Load have to match. Add saves by itself; Remove, Apply, MarkSeen and
 * RecordTestFeedback change memory only and return whether they did, which tells the caller when a
 * Save is due. The unseen marks set by Apply drive NextUnseen until MarkSeen clears them.
 */
#include "reports/report_history.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "reports/private_file.h"
#include "reports/report_json.h"

namespace mb {
namespace fs = std::filesystem;
namespace {

// Sorts by submission time and keeps the first kMaxTrackedReports, so the oldest fall out: of 51
// reports the last one is dropped. The stable sort leaves reports with equal times in their former
// order.
void NewestFirst(std::vector<TrackedReport>& reports) {
    std::stable_sort(reports.begin(), reports.end(),
                     [](const TrackedReport& a, const TrackedReport& b) {
                         return a.submitted_at > b.submitted_at;
                     });
    if (reports.size() > kMaxTrackedReports) reports.resize(kMaxTrackedReports);
}

// The pointer leads into the vector and is good only until reports are added, removed or sorted.
TrackedReport* Find(std::vector<TrackedReport>& reports, std::string_view ticket) {
    for (auto& r : reports)
        if (r.ticket == ticket) return &r;
    return nullptr;
}

std::string Member(const char* name, const std::string& value) {
    return json::Quote(name) + ":" + json::Quote(value);
}
std::string Member(const char* name, int64_t value) {
    return json::Quote(name) + ":" + std::to_string(value);
}
// A bare string literal as value would choose this overload, because a pointer turns into bool
// before it turns into std::string; text has to be passed as std::string.
std::string Member(const char* name, bool value) {
    return json::Quote(name) + ":" + (value ? "true" : "false");
}

std::string ReportText(const TrackedReport& r) {
    std::string out = "{";
    out += Member("ticket", r.ticket) + ",";
    out += Member("receipt", r.receipt) + ",";
    out += Member("submitted_at", r.submitted_at) + ",";
    out += Member("description", r.description) + ",";
    out += Member("log_file", r.log_file) + ",";
    out += Member("launcher_version", r.launcher_version) + ",";
    out += Member("game_build", r.game_build) + ",";
    out += Member("operating_system", r.operating_system) + ",";
    out += Member("status", r.status) + ",";
    out += Member("status_updated_at", r.status_updated_at) + ",";
    out += Member("fixed_version", r.fixed_version) + ",";
    out += Member("player_message", r.player_message) + ",";
    out += Member("test_feedback", r.test_feedback) + ",";
    out += Member("test_feedback_revision", r.test_feedback_revision) + ",";
    out += Member("unseen", r.unseen) + ",";
    out += Member("message_unseen", r.message_unseen) + ",";
    out += Member("unavailable", r.unavailable);
    return out + "}";
}

// Moves an unusable file out of the way, so that the next Save does not write over its contents.
// The error code keeps a failed rename from throwing, and Load goes on with an empty list either
// way.
void SetAside(const fs::path& file) {
    fs::path damaged = file;
    damaged += ".damaged";
    std::error_code ec;
    fs::rename(file, damaged, ec);
}

}  // namespace

// An empty list gives {"version":1,"reports":[]}, which Load accepts as a valid history. Load does
// not look at the version member.
std::string ReportHistoryText(const std::vector<TrackedReport>& reports) {
    std::string out = "{" + json::Quote("version") + ":1," + json::Quote("reports") + ":[";
    for (size_t i = 0; i < reports.size(); ++i) {
        if (i) out += ',';
        out += ReportText(reports[i]);
    }
    return out + "]}";
}

void ReportHistory::Load() {
    reports.clear();
    std::error_code ec;
    // A missing file is the normal first start and gives an empty list, with nothing set aside.
    if (!fs::exists(file, ec) || ec) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    auto root = json::Parse(s.str());
    const json::Value* list =
        root && root->kind == json::Value::Kind::Object ? root->Find("reports") : nullptr;
    // Text that does not parse, a root that is not an object and a "reports" member that is absent
    // or no array are all treated as damage to the whole file. A bad single entry further down
    // costs only that entry.
    if (!list || list->kind != json::Value::Kind::Array) {
        SetAside(file);
        return;
    }
    for (const auto& item : list->items) {
        if (item.kind != json::Value::Kind::Object) continue;
        TrackedReport r;
        r.ticket = item.StringOr("ticket");
        r.receipt = item.StringOr("receipt");
        r.submitted_at = item.NumberOr("submitted_at");
        r.description = item.StringOr("description");
        r.log_file = item.StringOr("log_file");
        r.launcher_version = item.StringOr("launcher_version");
        r.game_build = item.StringOr("game_build");
        r.operating_system = item.StringOr("operating_system");
        r.status = item.StringOr("status");
        r.status_updated_at = item.NumberOr("status_updated_at");
        r.fixed_version = item.StringOr("fixed_version");
        r.player_message = item.StringOr("player_message");
        r.test_feedback = ValidTestFeedback(item.StringOr("test_feedback"));
        // A revision means something only together with an answer, so it is reset to 0 when no
        // valid answer was stored.
        r.test_feedback_revision =
            r.test_feedback.empty() ? 0 : item.NumberOr("test_feedback_revision");
        r.unseen = item.BoolOr("unseen");
        r.unavailable = item.BoolOr("unavailable");
        bool has_mark = item.Find("message_unseen") != nullptr;
        // A record without its own message mark takes over the general unseen mark. In both cases
        // an empty message cannot be unseen, or the player would be pointed at nothing.
        r.message_unseen =
            (has_mark ? item.BoolOr("message_unseen") : r.unseen) && !r.player_message.empty();
        // The ticket identifies a report and the receipt belongs with it, so a record lacking
        // either is left out, as is one with a status that ReportStatusText does not know. Skipped
        // records vanish from the file at the next Save.
        if (r.ticket.empty() || r.receipt.empty() || !ReportStatusText(r.status)) continue;
        reports.push_back(std::move(r));
    }
    NewestFirst(reports);
}

bool ReportHistory::Save() const {
    return WritePrivateFile(file, ReportHistoryText(reports));
}

bool ReportHistory::HasUnseen() const {
    return std::any_of(reports.begin(), reports.end(),
                       [](const TrackedReport& r) { return r.unseen; });
}

bool ReportHistory::HasUnseenMessage() const {
    return std::any_of(reports.begin(), reports.end(),
                       [](const TrackedReport& r) { return r.message_unseen; });
}

// Picks the report to show next: unread messages come before mere status changes, and within each
// group the latest status time wins. A message from time 5 therefore beats a status change from
// time 9. On a tie the earlier entry in the list stays; an empty string means that nothing is
// unseen.
std::string ReportHistory::NextUnseen() const {
    const TrackedReport* best = nullptr;
    for (const auto& r : reports) {
        if (!r.unseen && !r.message_unseen) continue;
        if (!best || (r.message_unseen && !best->message_unseen) ||
            (r.message_unseen == best->message_unseen &&
             r.status_updated_at > best->status_updated_at))
            best = &r;
    }
    return best ? best->ticket : std::string();
}

bool ReportHistory::Add(TrackedReport report) {
    // Dropping an entry with the same ticket first keeps one record for each added ticket.
    Remove(report.ticket);
    reports.push_back(std::move(report));
    NewestFirst(reports);
    // The result is that of the write; after a failure the report is still in memory.
    return Save();
}

bool ReportHistory::Remove(std::string_view ticket) {
    size_t before = reports.size();
    reports.erase(std::remove_if(reports.begin(), reports.end(),
                                 [&](const TrackedReport& r) { return r.ticket == ticket; }),
                  reports.end());
    return reports.size() != before;
}

// Merges status answers into the list. The asked tickets are those the caller inquired about; one
// that got no answer is marked unavailable, but its last known status stays.
bool ReportHistory::Apply(const std::vector<ReportStatus>& statuses,
                          const std::vector<std::string>& asked) {
    bool changed = false;
    for (const auto& s : statuses) {
        // An answer with an unknown status is not merged, yet its ticket still counts as answered
        // in the loop below.
        if (!ReportStatusText(s.status)) continue;
        TrackedReport* r = Find(reports, s.ticket);
        if (!r) continue;
        // Coming back into reach is a change worth saving but no news for the player, so unseen is
        // not touched.
        if (r->unavailable) {
            r->unavailable = false;
            changed = true;
        }
        std::string answer = ValidTestFeedback(s.test_feedback);
        // A test answer is tied to the status time it was given for. The same answer with a new
        // time is stored again, while an empty or invalid one does not erase what is stored.
        if (s.status == kAwaitingPlayerTest && !answer.empty() &&
            (answer != r->test_feedback || r->test_feedback_revision != s.status_updated_at)) {
            r->test_feedback = answer;
            r->test_feedback_revision = s.status_updated_at;
            changed = true;
        }
        if (r->status != s.status || r->status_updated_at != s.status_updated_at ||
            r->fixed_version != s.fixed_version || r->player_message != s.player_message) {
            // This comparison needs the old message, so it runs before the fields are overwritten.
            // A message that was withdrawn clears its mark, and an unchanged one keeps the mark it
            // had.
            if (r->player_message != s.player_message)
                r->message_unseen = !s.player_message.empty();
            r->status = s.status;
            r->status_updated_at = s.status_updated_at;
            r->fixed_version = s.fixed_version;
            r->player_message = s.player_message;
            r->unseen = true;
            changed = true;
        }
    }
    for (const auto& ticket : asked) {
        bool answered = std::any_of(statuses.begin(), statuses.end(),
                                    [&](const ReportStatus& s) { return s.ticket == ticket; });
        if (answered) continue;
        TrackedReport* r = Find(reports, ticket);
        if (r && !r->unavailable) {
            r->unavailable = true;
            changed = true;
        }
    }
    return changed;
}

// False means that the ticket is unknown or was already seen, so no Save is needed.
bool ReportHistory::MarkSeen(std::string_view ticket) {
    TrackedReport* r = Find(reports, ticket);
    if (!r || (!r->unseen && !r->message_unseen)) return false;
    r->unseen = r->message_unseen = false;
    return true;
}

bool ReportHistory::RecordTestFeedback(std::string_view ticket, int64_t revision,
                                       std::string_view result) {
    if (ValidTestFeedback(result).empty()) return false;
    TrackedReport* r = Find(reports, ticket);
    // The player may have answered an outdated page: if the status has moved on, or its time is
    // 200 where the answer was for 100, the answer is refused.
    if (!r || r->status != kAwaitingPlayerTest || r->status_updated_at != revision) return false;
    r->test_feedback = std::string(result);
    r->test_feedback_revision = revision;
    return true;
}

}  // namespace mb
