// The My reports panel: the history of reports sent from this computer, kept in step with the
// report service by detached workers whose records the panel collects on the UI thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/incident_package.h"
#include "reports/report_history.h"
#include "reports/report_service.h"

namespace qrv {
class Ui;
}

namespace mb {

class MyReports {
   public:
    // Only done is atomic; the plain members must not be read on one thread while the other may
    // still be writing them.
    struct StatusCheck {
        std::atomic<bool> done{false};
        std::optional<std::vector<ReportStatus>> statuses;
        std::vector<std::string> tickets;
    };
    struct FeedbackSend {
        std::atomic<bool> done{false};
        std::string ticket;
        int64_t revision = 0;
        std::string result;
        FeedbackAnswer answer;
    };
    struct SentReportRead {
        std::atomic<bool> done{false};
        std::string ticket;
        std::optional<IncidentPackage> package;
    };

    MyReports(std::filesystem::path history_file, ServiceConfig config);

    void Refresh(bool force);
    void Collect();
    void SendFeedback(const TrackedReport& report, const std::string& result);
    bool Remember(const IncidentPackage& package, const IncidentReceipt& receipt);
    bool HasUpdates();
    bool HasNewReply();
    void ShowUpdate();
    void Open(const std::string& ticket);
    void ForgetSentReport();
    void Collapse();
    void ReadSentReport(const TrackedReport& report);
    void Hide(const std::string& ticket);
    void Draw(qrv::Ui& ui, const ReportFacts& facts);

    const ReportHistory& history() const { return history_; }
    const std::string& expanded_ticket() const { return expanded_ticket_; }
    // A record that is still held counts as in flight; DrawHeader disables the Refresh button on
    // the same test.
    bool check_in_flight() const { return status_check_ != nullptr; }
    bool feedback_in_flight() const { return feedback_send_ != nullptr; }
    bool check_failed() const { return check_failed_; }
    const std::string& sent_report_text() const { return sent_report_text_; }
    bool sent_report_unavailable() const { return sent_report_unavailable_; }
    const std::string& failed_feedback_ticket() const { return failed_feedback_ticket_; }

    // Raised by DrawPlayerTest when the user asks for a new report. Drawing opens nothing itself,
    // so the flag is public for the panel's owner to act on.
    bool new_report_requested = false;

   private:
    void CollectFeedback();
    void SaveHistory();
    void Warn() const;
    void DrawHeader(qrv::Ui& ui);
    void DrawReports(qrv::Ui& ui);
    void DrawRow(qrv::Ui& ui, const TrackedReport& report, int index, std::string& toggle);
    // The buttons only write a ticket into toggle or remove; DrawReports acts on them once its
    // loop is over.
    void DrawExpanded(qrv::Ui& ui, const TrackedReport& report, int index, std::string& toggle,
                      std::string& remove);
    void DrawPlayerTest(qrv::Ui& ui, const TrackedReport& report);
    void DrawMessage(qrv::Ui& ui, const TrackedReport& report);
    void DrawActions(qrv::Ui& ui, const TrackedReport& report, std::string& remove);
    void DrawSentReport(qrv::Ui& ui);
    bool ConfirmRemoval(qrv::Ui& ui);

    ReportHistory history_;
    ServiceConfig config_;
    // Shared ownership lets a detached worker keep its record valid even if the panel lets go of
    // it first.
    std::shared_ptr<StatusCheck> status_check_;
    bool manual_check_ = false;
    bool check_failed_ = false;
    // One-shot request that the next DrawExpanded clears, whether or not it has to scroll.
    bool scroll_to_expanded_ = false;
    std::string expanded_ticket_;
    // Keeps the "New reply" badge on the open card after MarkSeen has cleared the mark in the
    // history.
    std::string reply_ticket_;
    ReportFacts facts_;
    std::shared_ptr<FeedbackSend> feedback_send_;
    std::string failed_feedback_ticket_;
    // Has a meaning only while failed_feedback_ticket_ names a report; it picks between the two
    // failure texts.
    FeedbackOutcome failed_feedback_outcome_ = FeedbackOutcome::Failed;
    // Stays set while a status check is running; Draw turns it into Refresh(false) once the check
    // has gone.
    bool refresh_requested_ = false;
    std::shared_ptr<SentReportRead> sent_report_read_;
    // Ties the loaded text and the unavailable flag to one report, so that no other card shows
    // them.
    std::string sent_report_ticket_;
    std::string sent_report_text_;
    bool sent_report_unavailable_ = false;
};

}  // namespace mb
