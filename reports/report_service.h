// The launcher's side of the report service: one blocking call per service operation, the
// endpoint, the anonymous client id and the resumable crash-dump upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/https_transport.h"
#include "reports/incident_package.h"
#include "reports/tracked_report.h"

namespace mb {

// ResolveEndpoint fills one of the two: a usable address without trailing slash, or an error text
// with the address left empty.
struct ServiceEndpoint {
    std::string address;
    std::string error;
};

// An address and post_json are needed for every service call, and post_binary only for uploading
// dumps. An empty log function simply drops the messages.
struct ServiceConfig {
    ServiceEndpoint endpoint;
    PostJsonFunction post_json;
    PostBinaryFunction post_binary;
    HttpLimits limits;
    std::function<void(const std::string&)> log;
    // How the dump upload waits between attempts; empty means a real sleep.
    std::function<void(std::chrono::milliseconds)> wait;
};

// FileIncident fills in the ticket, receipt and time only for Sent; with the other outcomes they
// keep their defaults.
enum class IncidentOutcome : int32_t {
    Sent = 0,
    HourlyLimit = 1,
    DailyLimit = 2,
    Unreachable = 3,
    Rejected = 4,
    ServiceFailed = 5,
    NotConfigured = 6,
};

// None means no dump was wanted or the report was not sent; NotUploaded means one was wanted but
// did not arrive.
enum class DumpUpload : int32_t { None = 0, Uploaded = 1, NotUploaded = 2 };

// The receipt can be empty even when the outcome is Sent, if the service returned one that was not
// 64 lowercase hex digits.
struct IncidentReceipt {
    IncidentOutcome outcome = IncidentOutcome::ServiceFailed;
    std::string ticket;
    std::string receipt;
    int64_t submitted_at = 0;
    DumpUpload dump = DumpUpload::None;
};

enum class FeedbackOutcome : int32_t { Accepted = 0, Refused = 1, Unreachable = 2, Failed = 3 };

// The error and detail come from the reply body when it is a JSON object, or are set locally for
// connection and malformed-reply failures.
struct FeedbackAnswer {
    FeedbackOutcome outcome = FeedbackOutcome::Failed;
    std::string stage;
    std::string error;
    std::string detail;
};

inline constexpr char kClientIdFile[] = "bug_report_client_id";
// Both the read buffer's size and the largest piece of raw dump data in one request.
inline constexpr size_t kDumpChunkBytes = 65536;
// FetchReportStatuses silently leaves out reports beyond this count.
inline constexpr size_t kStatusBatch = 50;

ServiceEndpoint ResolveEndpoint(std::string_view built_in, std::string_view override_address);
IncidentOutcome IncidentOutcomeOf(int32_t status, std::string_view error_code, HttpFailure failure);
const char* IncidentLimitTitle(IncidentOutcome outcome);
FeedbackOutcome FeedbackOutcomeOf(int32_t status, std::string_view error_code, HttpFailure failure);
std::string LoadOrCreateClientId(const std::filesystem::path& folder);
IncidentReceipt FileIncident(const ServiceConfig& config, const std::filesystem::path& folder,
                             const IncidentPackage& package);
// Blocks through all attempts and the pauses between them, so it does not belong on a thread that
// must stay responsive.
DumpUpload UploadCrashDump(const ServiceConfig& config, const std::string& ticket,
                           const std::string& receipt, const CrashDump& dump);
std::optional<std::vector<ReportStatus>> FetchReportStatuses(
    const ServiceConfig& config, const std::vector<TrackedReport>& reports);
std::optional<IncidentPackage> FetchSentReport(const ServiceConfig& config,
                                               const TrackedReport& report);
FeedbackAnswer SendTestFeedback(const ServiceConfig& config, const TrackedReport& report,
                                std::string_view result, const ReportFacts& facts);
TrackedReport TrackedReportOf(const IncidentPackage& package, const IncidentReceipt& receipt);

}  // namespace mb
