/*
 * Turns a typed description and a chosen game log into an incident package and delivers it, or
 * uploads its crash dump again, from detached threads. Each worker gets a shared record and copies
 * of its inputs, not the page itself; it writes its result and then sets done. The matching
 * Collect method takes the result on the caller's thread and drops the record, and until then the
 * same work cannot be started twice. TogglePreview and Send both pass AcceptDraft before
 * BuildPackage, and an open preview is the very package that Send delivers.
 */
#include "reports/bug_report_page.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace mb {
namespace {

ServiceConfig MakeConfig(const BugReportPage::Places& places) {
    ServiceConfig config;
    config.post_json = PostJsonOverHttps;
    config.post_binary = PostBinaryOverHttps;
    const char* override_address = std::getenv("MB_BUG_REPORT_URL");
    config.endpoint =
        ResolveEndpoint(kBuiltInReportService, override_address ? override_address : "");
    config.log = places.log;
    return config;
}

}  // namespace

// The initializers depend on the declaration order in the class: places_ must be ready before
// MakeConfig reads its log, and both before my_reports_ is built.
BugReportPage::BugReportPage(Places places)
    : places_(std::move(places)),
      config_(MakeConfig(places_)),
      my_reports_(places_.user_dir / kReportHistoryFile, config_) {}

double BugReportPage::Now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void BugReportPage::SetDescription(const std::string& text) {
    std::memset(description_, 0, sizeof description_);
    size_t bytes = BytesOfCharacters(text, kDescriptionCharacters);
    // At most 2000 bytes go into the 2001-byte buffer; the memset above leaves the last one zero,
    // so the text stays terminated.
    std::memcpy(description_, text.data(), std::min(bytes, sizeof description_ - 1));
    ForgetPreview();
}

void BugReportPage::SelectLog(size_t index) {
    selected_log_ = index;
    // An index past the end is still stored, but it clears the tick, and BuildPackage returns null
    // for it.
    attach_crash_report_ = index < logs_.size() && DefaultAttachCrashReport(logs_[index]);
}

void BugReportPage::ForgetPreview() {
    preview_.reset();
    preview_text_.clear();
    log_unreadable_ = false;
}

bool BugReportPage::AcceptDraft() {
    draft_verdict_ = CheckDraft(description_, !logs_.empty());
    verdict_time_ = Now();
    attention_ = draft_verdict_ != 0;
    return draft_verdict_ == 0;
}

std::shared_ptr<const IncidentPackage> BugReportPage::BuildPackage(const ReportFacts& facts) {
    log_unreadable_ = false;
    if (selected_log_ >= logs_.size()) return nullptr;
    PrivateFacts private_facts = GatherPrivateFacts(places_.private_roots);
    const GameLog& log = logs_[selected_log_];
    // The tick alone is not enough: a dump recorded with check 5 or 6 is left out of the package.
    bool attach = attach_crash_report_ && log.dump && log.dump_check == 0;
    auto package = BuildIncidentPackage(description_, log, facts, private_facts, attach);
    if (package) return std::make_shared<const IncidentPackage>(std::move(*package));
    log_unreadable_ = true;
    attention_ = true;
    // The log could not be packaged, so the folder is read again at once; this can change both
    // selected_log_ and the crash report tick.
    FindLogs();
    return nullptr;
}

void BugReportPage::TogglePreview(const ReportFacts& facts) {
    if (preview_) {
        ForgetPreview();
        return;
    }
    if (!AcceptDraft()) return;
    preview_ = BuildPackage(facts);
    if (preview_) preview_text_ = IncidentPreviewText(*preview_);
}

void BugReportPage::StartLogScan() {
    if (log_scan_) return;
    auto record = std::make_shared<LogScan>();
    log_scan_ = record;
    std::thread([record, logs_dir = places_.logs_dir, session = places_.session_log,
                 keep = chosen_log_path_] {
        record->logs = FindGameLogs(logs_dir, session, 5, keep);
        // Stored last, so a reader that sees done also sees the finished logs.
        record->done.store(true);
    }).detach();
}

void BugReportPage::CollectLogScan() {
    if (!log_scan_ || !log_scan_->done.load()) return;
    logs_ = std::move(log_scan_->logs);
    log_scan_.reset();
    logs_scanned_ = true;
    selected_log_ = ChooseGameLog(logs_, chosen_log_path_);
    // ChooseGameLog returns 0 for an empty list, so emptiness is tested before indexing.
    attach_crash_report_ = !logs_.empty() && DefaultAttachCrashReport(logs_[selected_log_]);
}

void BugReportPage::FindLogs() {
    logs_ = FindGameLogs(places_.logs_dir, places_.session_log, 5, chosen_log_path_);
    logs_scanned_ = true;
    selected_log_ = ChooseGameLog(logs_, chosen_log_path_);
    attach_crash_report_ = !logs_.empty() && DefaultAttachCrashReport(logs_[selected_log_]);
}

void BugReportPage::Send(const ReportFacts& facts) {
    if (busy() || !AcceptDraft()) return;
    std::shared_ptr<const IncidentPackage> package = preview_ ? preview_ : BuildPackage(facts);
    if (!package) return;
    // Clearing the old receipt also keeps RetryDump from starting while this delivery runs.
    last_receipt_.reset();
    auto record = std::make_shared<Delivery>();
    record->package = package;
    delivery_ = record;
    sent_dump_ = package->dump;
    scroll_to_result_ = true;
    ServiceConfig config = config_;
    // The worker's copy has no log callback, so places_.log is not called from that thread.
    config.log = nullptr;
    std::thread([record, package, config, user_dir = places_.user_dir] {
        record->filed = FileIncident(config, user_dir, *package);
        record->done.store(true);
    }).detach();
}

void BugReportPage::CollectDelivery() {
    if (!delivery_ || !delivery_->done.load()) return;
    last_receipt_ = delivery_->filed;
    if (last_receipt_->outcome == IncidentOutcome::Sent)
        remembered_ = my_reports_.Remember(*delivery_->package, *last_receipt_);
    bool sent = last_receipt_->outcome == IncidentOutcome::Sent;
    delivery_.reset();
    scroll_to_result_ = true;
    // Any other outcome keeps the description and the preview, so the same report can be sent
    // again.
    if (sent) {
        description_[0] = 0;
        ForgetPreview();
    }
}

// Needs the last delivery's ticket and receipt and the dump its package carried, and does nothing
// while an earlier retry is uncollected.
void BugReportPage::RetryDump() {
    if (!last_receipt_ || !sent_dump_ || last_receipt_->ticket.empty() ||
        last_receipt_->receipt.empty() || dump_retry_)
        return;
    auto record = std::make_shared<DumpRetry>();
    dump_retry_ = record;
    scroll_to_result_ = true;
    ServiceConfig config = config_;
    config.log = nullptr;
    std::thread([record, config, ticket = last_receipt_->ticket, receipt = last_receipt_->receipt,
                 dump = *sent_dump_] {
        record->upload = UploadCrashDump(config, ticket, receipt, dump);
        record->done.store(true);
    }).detach();
}

void BugReportPage::CollectDumpRetry() {
    if (!dump_retry_ || !dump_retry_->done.load()) return;
    if (last_receipt_) last_receipt_->dump = dump_retry_->upload;
    dump_retry_.reset();
    scroll_to_result_ = true;
}

}  // namespace mb
