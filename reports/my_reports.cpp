/*
 * Keeps the list of sent reports and runs status checks, feedback sends and report reads in the
 * background. Each request gets a shared record, which a detached thread fills and marks done;
 * Collect later moves the result into the members. The threads touch only their record and their
 * own copies, while the members have no lock, so the methods should all be called from one thread.
 * Results become visible only when a method that calls Collect runs.
 */
#include "reports/my_reports.h"

#include <thread>

namespace mb {

MyReports::MyReports(std::filesystem::path history_file, ServiceConfig config)
    : config_(std::move(config)) {
    history_.file = std::move(history_file);
    history_.Load();
}

void MyReports::Warn() const {
    if (config_.log) config_.log("Bug report: could not save My reports");
}

void MyReports::SaveHistory() {
    if (!history_.Save()) Warn();
}

// Does nothing while a check is running, even when forced. Without force, reports marked
// unavailable are not asked about again.
void MyReports::Refresh(bool force) {
    Collect();
    if (status_check_ || config_.endpoint.address.empty()) return;
    std::vector<TrackedReport> ask;
    for (const auto& r : history_.reports)
        if (force || !r.unavailable) ask.push_back(r);
    if (ask.empty()) return;
    auto record = std::make_shared<StatusCheck>();
    for (const auto& r : ask) record->tickets.push_back(r.ticket);
    status_check_ = record;
    manual_check_ = force;
    // The thread captures no this pointer, so it can outlive the object; the shared record stays
    // alive until both sides let go.
    std::thread([record, config = config_, ask = std::move(ask)] {
        record->statuses = FetchReportStatuses(config, ask);
        // Must come last: the atomic store publishes the statuses to the thread that sees done as
        // true in Collect.
        record->done.store(true);
    }).detach();
}

void MyReports::Collect() {
    if (sent_report_read_ && sent_report_read_->done.load()) {
        // An answer for a report that is no longer the selected one is thrown away.
        if (sent_report_read_->ticket == sent_report_ticket_) {
            sent_report_unavailable_ = !sent_report_read_->package;
            sent_report_text_ =
                sent_report_read_->package ? IncidentPreviewText(*sent_report_read_->package) : "";
        }
        sent_report_read_.reset();
    }
    CollectFeedback();
    if (status_check_ && status_check_->done.load()) {
        // Only a forced check can report failure; an automatic one that fails clears the flag.
        check_failed_ = manual_check_ && !status_check_->statuses;
        if (status_check_->statuses &&
            history_.Apply(*status_check_->statuses, status_check_->tickets))
            SaveHistory();
        status_check_.reset();
    }
}

void MyReports::CollectFeedback() {
    if (!feedback_send_ || !feedback_send_->done.load()) return;
    // Moving the record out frees the slot, so a new SendFeedback is possible again.
    auto record = std::move(feedback_send_);
    switch (record->answer.outcome) {
        case FeedbackOutcome::Accepted:
            failed_feedback_ticket_.clear();
            // The revision is the status time noted when the feedback was sent. If the history
            // does not take the result, a refresh is requested instead of a save.
            if (history_.RecordTestFeedback(record->ticket, record->revision, record->result))
                SaveHistory();
            else
                refresh_requested_ = true;
            break;
        case FeedbackOutcome::Refused:
            failed_feedback_ticket_.clear();
            refresh_requested_ = true;
            break;
        case FeedbackOutcome::Unreachable:
        case FeedbackOutcome::Failed:
            // Ticket and outcome are kept so the failure stays tied to its report until the next
            // attempt.
            failed_feedback_ticket_ = record->ticket;
            failed_feedback_outcome_ = record->answer.outcome;
            break;
    }
}

// One send at a time: a call made while another is pending, or finished but not yet collected, is
// dropped.
void MyReports::SendFeedback(const TrackedReport& report, const std::string& result) {
    if (feedback_send_) return;
    failed_feedback_ticket_.clear();
    auto record = std::make_shared<FeedbackSend>();
    record->ticket = report.ticket;
    record->revision = report.status_updated_at;
    record->result = result;
    feedback_send_ = record;
    std::thread([record, config = config_, report, result, facts = facts_] {
        record->answer = SendTestFeedback(config, report, result, facts);
        record->done.store(true);
    }).detach();
}

// False means the report is not being tracked, either for lack of a receipt or because adding it
// failed; only the latter logs a warning.
bool MyReports::Remember(const IncidentPackage& package, const IncidentReceipt& receipt) {
    if (receipt.receipt.empty()) return false;
    if (history_.Add(TrackedReportOf(package, receipt))) return true;
    Warn();
    return false;
}

bool MyReports::HasUpdates() {
    Collect();
    return history_.HasUnseen() || history_.HasUnseenMessage();
}

bool MyReports::HasNewReply() {
    Collect();
    return history_.HasUnseenMessage();
}

void MyReports::ShowUpdate() {
    Collect();
    std::string ticket = history_.NextUnseen();
    if (ticket.empty()) return;
    // Open acts as a toggle, so calling it for the report already expanded would close it;
    // scrolling is enough.
    if (ticket == expanded_ticket_)
        scroll_to_expanded_ = true;
    else
        Open(ticket);
}

void MyReports::Open(const std::string& ticket) {
    if (ticket == expanded_ticket_) {
        expanded_ticket_.clear();
        reply_ticket_.clear();
    } else {
        expanded_ticket_ = ticket;
        reply_ticket_.clear();
        scroll_to_expanded_ = true;
    }
    ForgetSentReport();
}

// Does not stop a running read. Clearing the ticket is what makes Collect discard its answer.
void MyReports::ForgetSentReport() {
    sent_report_ticket_.clear();
    sent_report_text_.clear();
    sent_report_unavailable_ = false;
}

void MyReports::Collapse() {
    expanded_ticket_.clear();
    reply_ticket_.clear();
    ForgetSentReport();
}

void MyReports::ReadSentReport(const TrackedReport& report) {
    sent_report_ticket_ = report.ticket;
    sent_report_text_.clear();
    sent_report_unavailable_ = false;
    auto record = std::make_shared<SentReportRead>();
    record->ticket = report.ticket;
    // Replaces any earlier read, whose thread still finishes but into a record that is no longer
    // looked at.
    sent_report_read_ = record;
    std::thread([record, config = config_, report] {
        record->package = FetchSentReport(config, report);
        record->done.store(true);
    }).detach();
}

void MyReports::Hide(const std::string& ticket) {
    if (ticket == expanded_ticket_) Collapse();
    history_.Remove(ticket);
    SaveHistory();
}

}  // namespace mb
