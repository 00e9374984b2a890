// The launcher's Bug Report page: describe the problem, choose a game log, preview what will
// be sent and send it; slow work runs on detached workers collected at the start of each frame.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/game_logs.h"
#include "reports/incident_package.h"
#include "reports/my_reports.h"
#include "reports/report_service.h"

namespace qrv {
class Ui;
}

namespace mb {

// The report service this build sends to when MB_BUG_REPORT_URL is unset or empty.
inline constexpr char kBuiltInReportService[] = "https://reports.mirebrook-port.org";
// Size of the description buffer with its terminating zero, so 2000 bytes of text fit.
inline constexpr size_t kDescriptionBytes = 2001;

// The fields have no lock. Workers reach only the records declared below, through shared_ptr, so
// the page's own methods must all be called from one thread.
class BugReportPage {
   public:
    struct Places {
        std::filesystem::path logs_dir;
        // Log of the running session; it is sorted to the front and is listed even while the file
        // is still empty.
        std::filesystem::path session_log;
        std::filesystem::path user_dir;
        std::vector<std::filesystem::path> private_roots;
        std::function<void(const std::string&)> log;
    };
    // The worker owns logs until done is true; after that CollectLogScan moves them out.
    struct LogScan {
        std::atomic<bool> done{false};
        std::vector<GameLog> logs;
    };
    // The package travels with its receipt so that CollectDelivery can remember exactly what was
    // sent.
    struct Delivery {
        std::atomic<bool> done{false};
        IncidentReceipt filed;
        std::shared_ptr<const IncidentPackage> package;
    };
    // Once done is true, upload replaces the dump result in the last receipt.
    struct DumpRetry {
        std::atomic<bool> done{false};
        DumpUpload upload = DumpUpload::NotUploaded;
    };

    explicit BugReportPage(Places places);
    // A copy would share the pending records, and both pages would collect the same work.
    BugReportPage(const BugReportPage&) = delete;
    BugReportPage& operator=(const BugReportPage&) = delete;

    void Draw(qrv::Ui& ui, const ReportFacts& facts);

    // The page's actions, also driven directly by tests.
    void SetDescription(const std::string& text);
    void SelectLog(size_t index);
    void ForgetPreview();
    bool AcceptDraft();
    void TogglePreview(const ReportFacts& facts);
    void Send(const ReportFacts& facts);
    void RetryDump();
    void StartLogScan();
    void CollectLogScan();
    void FindLogs();
    void CollectDelivery();
    void CollectDumpRetry();

    const std::vector<GameLog>& logs() const { return logs_; }
    bool logs_scanned() const { return logs_scanned_; }
    size_t selected_log() const { return selected_log_; }
    int draft_verdict() const { return draft_verdict_; }
    // Stays true after a worker finishes, until its Collect method runs; a running log scan does
    // not count.
    bool busy() const { return delivery_ || dump_retry_; }
    bool preview_open() const { return preview_ != nullptr; }
    const std::string& preview_text() const { return preview_text_; }
    bool log_unreadable() const { return log_unreadable_; }
    const std::optional<IncidentReceipt>& last_receipt() const { return last_receipt_; }
    bool attach_crash_report() const { return attach_crash_report_; }
    bool remembered() const { return remembered_; }
    const char* description() const { return description_; }
    ServiceConfig& config() { return config_; }
    MyReports& my_reports() { return my_reports_; }

   private:
    // Returns null when no log is selected or the log could not be packaged; only the second case
    // sets log_unreadable_.
    std::shared_ptr<const IncidentPackage> BuildPackage(const ReportFacts& facts);
    void DrawDescription(qrv::Ui& ui, bool busy);
    void DrawLogs(qrv::Ui& ui, bool busy);
    void DrawCrashReport(qrv::Ui& ui, bool busy);
    void DrawPreview(qrv::Ui& ui, const ReportFacts& facts, bool busy);
    void DrawSend(qrv::Ui& ui, const ReportFacts& facts, bool busy);
    void DrawResult(qrv::Ui& ui);
    void WarningText(qrv::Ui& ui, const char* text);
    double Now() const;

    // Must stay declared ahead of config_ and my_reports_, which are built from it.
    Places places_;
    ServiceConfig config_;
    char description_[kDescriptionBytes] = {};
    std::vector<GameLog> logs_;
    bool logs_scanned_ = false;
    // Index into logs_, which has no valid entry for it while the list is empty.
    size_t selected_log_ = 0;
    // Passed to the scans so that this log stays listed beyond the limit of five and is selected
    // again; empty means no choice was made.
    std::filesystem::path chosen_log_path_;
    int draft_verdict_ = 0;
    double verdict_time_ = 0;
    bool attention_ = false;
    std::shared_ptr<const IncidentPackage> preview_;
    std::string preview_text_;
    bool log_unreadable_ = false;
    std::shared_ptr<Delivery> delivery_;
    std::optional<IncidentReceipt> last_receipt_;
    std::shared_ptr<DumpRetry> dump_retry_;
    // Dump carried by the package last handed to a worker, empty if it had none; RetryDump uploads
    // this one whatever log is selected now.
    std::optional<CrashDump> sent_dump_;
    bool attach_crash_report_ = false;
    bool scroll_to_result_ = false;
    bool remembered_ = true;
    MyReports my_reports_;
    int last_frame_ = -2;
    std::shared_ptr<LogScan> log_scan_;
    float form_top_ = 0;
};

}  // namespace mb
