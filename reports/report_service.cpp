/*
 * Sends each report operation as blocking HTTP posts through the functions held in ServiceConfig
 * and turns the replies into plain result structs. JSON requests go out through Post, reply bodies
 * come back through ObjectOf, and small mapping functions combine transport failure, status code
 * and error code into one outcome. FileIncident comes first, because the ticket and receipt it
 * returns identify the report in the upload, status, read and feedback calls. No upload progress
 * is kept here: each dump attempt asks the service how many bytes it already holds and continues
 * from there.
 */
#include "reports/report_service.h"

#include <fstream>
#include <thread>

#include "reports/report_json.h"

namespace mb {
namespace fs = std::filesystem;
namespace {

// With kRetryStep multiplied by the attempt index, the waits are 250 ms before the second attempt
// and 500 ms before the third.
constexpr int kDumpAttempts = 3;
constexpr std::chrono::milliseconds kRetryStep{250};
constexpr size_t kDetailBytes = 80;

// Leaves post_binary out because only the dump upload needs it; UploadCrashDump makes its own
// check.
bool Usable(const ServiceConfig& c) {
    return !c.endpoint.address.empty() && c.post_json;
}

void Log(const ServiceConfig& c, const std::string& line) {
    if (c.log) c.log(line);
}

// Accepts lowercase digits only, so the same value written with A to F is refused.
bool IsHex64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

std::string ClaimJson(const std::string& ticket, const std::string& receipt) {
    return "{" + json::Quote("ticket") + ":" + json::Quote(ticket) + "," + json::Quote("receipt") +
           ":" + json::Quote(receipt) + "}";
}

// Ignores the status code on purpose of use: error replies carry a JSON body too, and ErrorCode
// reads it through here. Callers that need success must test the status themselves.
std::optional<json::Value> ObjectOf(const HttpReply& reply) {
    if (reply.failure != HttpFailure::NoFailure) return std::nullopt;
    auto v = json::Parse(reply.body);
    if (!v || v->kind != json::Value::Kind::Object) return std::nullopt;
    return v;
}

// Empty when the transport failed or the body is not a JSON object; the outcome functions then
// decide by status alone.
std::string ErrorCode(const HttpReply& reply) {
    auto v = ObjectOf(reply);
    return v ? v->StringOr("error") : std::string();
}

HttpReply Post(const ServiceConfig& c, const char* path, const std::string& body) {
    return c.post_json(c.endpoint.address + path, body, c.limits);
}

// Statuses that end the upload instead of leading to another attempt. 413 is final for the start
// and chunk calls but retried for the end call, while something like 500 is retried everywhere.
bool GivesUp(int32_t status, bool end_call) {
    return status == 400 || status == 404 || (!end_call && status == 413);
}

enum class Attempt { Done, Retry, GiveUp };

// One pass of start, chunks and end. Transport failures and most bad statuses give Retry, while a
// local file problem or a size disagreement gives GiveUp. The caller owns the buffer, which must
// hold at least kDumpChunkBytes.
Attempt UploadAttempt(const ServiceConfig& c, const std::string& ticket, const std::string& receipt,
                      const CrashDump& dump, std::vector<uint8_t>& buffer) {
    HttpReply start = Post(c, "/v1/reports/dump/start", ClaimJson(ticket, receipt));
    if (start.failure != HttpFailure::NoFailure) return Attempt::Retry;
    if (start.status_code != 200)
        return GivesUp(start.status_code, false) ? Attempt::GiveUp : Attempt::Retry;
    auto v = ObjectOf(start);
    if (!v) return Attempt::Retry;
    // The service must expect exactly this many bytes, otherwise its stored count could not be
    // used as an offset into this file.
    if (v->NumberOr("bytes") != static_cast<int64_t>(dump.bytes)) return Attempt::GiveUp;
    // Covers an earlier attempt whose end call succeeded but whose reply was lost; nothing is sent
    // again.
    if (v->BoolOr("complete")) return Attempt::Done;
    // Clamped before the unsigned cast below, where a negative count would wrap to a huge offset.
    // A count equal to the dump size is allowed and leads straight to the end call.
    int64_t stored = std::max<int64_t>(0, v->NumberOr("stored"));
    if (static_cast<uint64_t>(stored) > dump.bytes) return Attempt::GiveUp;
    uint64_t offset = static_cast<uint64_t>(stored);
    std::ifstream in(dump.path, std::ios::binary);
    if (!in) return Attempt::GiveUp;
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return Attempt::GiveUp;
    while (true) {
        // Tested before reading, so a dump that is already fully stored sends no chunk, only the
        // end call.
        if (offset == dump.bytes) {
            HttpReply end = Post(c, "/v1/reports/dump/end", ClaimJson(ticket, receipt));
            if (end.failure != HttpFailure::NoFailure) return Attempt::Retry;
            if (end.status_code == 200) return Attempt::Done;
            return GivesUp(end.status_code, true) ? Attempt::GiveUp : Attempt::Retry;
        }
        // A 150000-byte dump sent from the start goes out as 65536, 65536 and 18928 bytes at
        // offsets 0, 65536 and 131072.
        size_t length =
            static_cast<size_t>(std::min<uint64_t>(dump.bytes - offset, kDumpChunkBytes));
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
        // A short read means the file no longer yields the bytes its size promised, so repeating
        // the request would not help.
        if (static_cast<size_t>(in.gcount()) != length) return Attempt::GiveUp;
        std::string frame = BuildDumpFrame(buffer.data(), length);
        // The offset counts raw dump bytes, not frame bytes, which is why it later advances by
        // length and not by the frame's size.
        HttpHeaders headers = {{"X-MB-Ticket", ticket},
                               {"X-MB-Receipt", receipt},
                               {"X-MB-Dump-Offset", std::to_string(offset)}};
        HttpReply chunk = c.post_binary(c.endpoint.address + "/v1/reports/dump/chunk",
                                        reinterpret_cast<const uint8_t*>(frame.data()),
                                        frame.size(), headers, c.limits);
        if (chunk.failure != HttpFailure::NoFailure) return Attempt::Retry;
        if (chunk.status_code != 200)
            return GivesUp(chunk.status_code, false) ? Attempt::GiveUp : Attempt::Retry;
        // Moves on only after a 200. If a chunk fails, the next attempt takes its offset from the
        // service's stored count.
        offset += length;
    }
}

}  // namespace

// A non-empty override replaces the built-in address even if it holds nothing but whitespace,
// which then trims to the not-configured error. The result has either an address or an error, not
// both.
ServiceEndpoint ResolveEndpoint(std::string_view built_in, std::string_view override_address) {
    std::string_view text = override_address.empty() ? built_in : override_address;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    ServiceEndpoint endpoint;
    if (text.empty()) {
        endpoint.error = "The bug report service is not configured.";
        return endpoint;
    }
    ServiceAddress parsed;
    // Trailing slashes are already gone because each request path brings its own leading slash.
    // Requiring the bare root path rejects addresses that carry a base path.
    if (ParseServiceAddress(text, parsed) && parsed.path == "/") {
        endpoint.address = std::string(text);
    } else {
        endpoint.error = "The bug report service address is not valid.";
    }
    return endpoint;
}

// The order of tests decides the result. A transport failure wins because there is no usable
// status, and limit codes win over the status: 429 with report_daily_limit is DailyLimit, while
// 429 without a known code is HourlyLimit.
IncidentOutcome IncidentOutcomeOf(int32_t status, std::string_view error, HttpFailure failure) {
    if (failure != HttpFailure::NoFailure) return IncidentOutcome::Unreachable;
    if (status == 200 || status == 201) return IncidentOutcome::Sent;
    if (error == "limit" || error == "report_hourly_limit") return IncidentOutcome::HourlyLimit;
    if (error == "report_daily_limit") return IncidentOutcome::DailyLimit;
    if (status == 400 || status == 413) return IncidentOutcome::Rejected;
    if (status == 429) return IncidentOutcome::HourlyLimit;
    if (error == "too_large" || error == "bad_request") return IncidentOutcome::Rejected;
    return IncidentOutcome::ServiceFailed;
}

// Null for outcomes that are not limits, so callers must test the pointer before using it.
const char* IncidentLimitTitle(IncidentOutcome outcome) {
    if (outcome == IncidentOutcome::HourlyLimit) return "Too many reports were sent recently";
    if (outcome == IncidentOutcome::DailyLimit) return "Daily report limit reached";
    return nullptr;
}

// A known refusal code counts whatever the failing status is, so 500 with stale_request is still
// Refused. Unlike incident filing, 201 is not a success here.
FeedbackOutcome FeedbackOutcomeOf(int32_t status, std::string_view error, HttpFailure failure) {
    if (failure != HttpFailure::NoFailure) return FeedbackOutcome::Unreachable;
    if (status == 200) return FeedbackOutcome::Accepted;
    if (error == "not_found" || error == "already_answered" || error == "stale_request")
        return FeedbackOutcome::Refused;
    if (status == 404 || status == 409) return FeedbackOutcome::Refused;
    return FeedbackOutcome::Failed;
}

// Files the report first and uploads the dump afterwards. A failed upload shows only in
// receipt.dump and leaves the outcome as Sent, since the report itself has been taken.
IncidentReceipt FileIncident(const ServiceConfig& config, const fs::path& folder,
                             const IncidentPackage& package) {
    IncidentReceipt receipt;
    if (!Usable(config)) {
        receipt.outcome = IncidentOutcome::NotConfigured;
        return receipt;
    }
    std::string client_id = LoadOrCreateClientId(folder);
    HttpReply reply = Post(config, "/v1/reports", IncidentRequestJson(package, client_id));
    receipt.outcome = IncidentOutcomeOf(reply.status_code, ErrorCode(reply), reply.failure);
    if (receipt.outcome != IncidentOutcome::Sent) return receipt;
    auto v = ObjectOf(reply);
    // Without a ticket no later call could name the report, so even a 200 reply is downgraded to a
    // service failure.
    if (!v || v->StringOr("ticket").empty()) {
        receipt.outcome = IncidentOutcome::ServiceFailed;
        return receipt;
    }
    receipt.ticket = v->StringOr("ticket");
    std::string proof = v->StringOr("receipt");
    // A malformed receipt is dropped without failing the report, but the empty value rules out the
    // dump upload below.
    receipt.receipt = IsHex64(proof) ? proof : std::string();
    receipt.submitted_at = v->NumberOr("submitted_at");
    Log(config, "Bug report: sent as " + receipt.ticket);
    if (package.dump) {
        // The dump goes out only when the service asks for it and there is a receipt to claim it
        // with.
        bool expected = !receipt.receipt.empty() && v->StringOr("dump") == "expected";
        receipt.dump = expected
                           ? UploadCrashDump(config, receipt.ticket, receipt.receipt, *package.dump)
                           : DumpUpload::NotUploaded;
    } else if (package.attach_dump) {
        // A dump was wanted but the package holds none; this keeps None for reports where no dump
        // was involved.
        receipt.dump = DumpUpload::NotUploaded;
    }
    return receipt;
}

DumpUpload UploadCrashDump(const ServiceConfig& config, const std::string& ticket,
                           const std::string& receipt, const CrashDump& dump) {
    if (config.endpoint.address.empty() || !config.post_json || !config.post_binary)
        return DumpUpload::NotUploaded;
    // Allocated once and reused by all attempts, at the size UploadAttempt reads into.
    std::vector<uint8_t> buffer(kDumpChunkBytes);
    bool uploaded = false;
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        if (attempt > 0) {
            auto pause = kRetryStep * attempt;
            if (config.wait)
                config.wait(pause);
            else
                std::this_thread::sleep_for(pause);
        }
        std::error_code ec;
        // Checked again before each attempt, because the file may change or vanish during the
        // pause. A different size ends the upload, as offsets into the old content would no longer
        // fit.
        uint64_t size = fs::file_size(dump.path, ec);
        if (ec || size != dump.bytes) break;
        Attempt result = UploadAttempt(config, ticket, receipt, dump, buffer);
        if (result == Attempt::Done) {
            uploaded = true;
            break;
        }
        // Retry falls through to the next round; after the last one it ends as NotUploaded, just
        // like GiveUp.
        if (result == Attempt::GiveUp) break;
    }
    if (uploaded) {
        Log(config, "Bug report: crash report " + dump.name + " uploaded for " + ticket);
        return DumpUpload::Uploaded;
    }
    Log(config, "Bug report: crash report " + dump.name + " was not uploaded for " + ticket);
    return DumpUpload::NotUploaded;
}

// Returns nullopt when the call or its reply fails, and an empty vector when the service lists
// nothing. Only the first kStatusBatch reports are asked about, so a caller with 120 needs batches
// of 50, 50 and 20.
std::optional<std::vector<ReportStatus>> FetchReportStatuses(
    const ServiceConfig& config, const std::vector<TrackedReport>& reports) {
    if (!Usable(config)) return std::nullopt;
    std::string body = "{" + json::Quote("reports") + ":[";
    for (size_t i = 0; i < reports.size() && i < kStatusBatch; ++i) {
        if (i) body += ',';
        body += ClaimJson(reports[i].ticket, reports[i].receipt);
    }
    body += "]}";
    HttpReply reply = Post(config, "/v1/reports/status", body);
    if (reply.status_code != 200) return std::nullopt;
    auto v = ObjectOf(reply);
    if (!v) return std::nullopt;
    const json::Value* list = v->Find("reports");
    if (!list || list->kind != json::Value::Kind::Array) return std::nullopt;
    std::vector<ReportStatus> out;
    for (const auto& item : list->items) {
        // Entries that are not objects are skipped, so results can be fewer than requests and must
        // be matched by ticket, not by position.
        if (item.kind != json::Value::Kind::Object) continue;
        ReportStatus s;
        s.ticket = item.StringOr("ticket");
        s.status = item.StringOr("status");
        s.status_updated_at = item.NumberOr("status_updated_at");
        s.fixed_version = item.StringOr("fixed_version");
        s.player_message = item.StringOr("player_message");
        s.test_feedback = ValidTestFeedback(item.StringOr("test_feedback"));
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<IncidentPackage> FetchSentReport(const ServiceConfig& config,
                                               const TrackedReport& report) {
    if (!Usable(config)) return std::nullopt;
    HttpReply reply = Post(config, "/v1/reports/read", ClaimJson(report.ticket, report.receipt));
    if (reply.status_code != 200) return std::nullopt;
    auto v = ObjectOf(reply);
    if (!v) return std::nullopt;
    const json::Value* stored = v->Find("report");
    if (!stored || stored->kind != json::Value::Kind::Object) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> values;
    // Adds an entry for each known field name, whether or not the stored report contains it; other
    // keys in the reply are ignored.
    for (const auto& name : kFieldNames)
        values.emplace_back(std::string(name.key), stored->StringOr(name.key));
    return PackageOfValues(values);
}

// The stage tells how far the call got: "connect" when no reply was obtained, "call" once one
// arrived.
FeedbackAnswer SendTestFeedback(const ServiceConfig& config, const TrackedReport& report,
                                std::string_view result, const ReportFacts& facts) {
    FeedbackAnswer answer;
    if (!Usable(config)) {
        answer.stage = "connect";
        answer.error = "not_configured";
        answer.outcome = FeedbackOutcome::Unreachable;
        return answer;
    }
    // The revision is the status_updated_at of the status being answered, which ties the answer to
    // that status and not to a later one.
    std::string body = "{" + json::Quote("ticket") + ":" + json::Quote(report.ticket) + "," +
                       json::Quote("receipt") + ":" + json::Quote(report.receipt) + "," +
                       json::Quote("revision") + ":" + std::to_string(report.status_updated_at) +
                       "," + json::Quote("result") + ":" + json::Quote(result) + "," +
                       json::Quote("launcher_version") + ":" + json::Quote(facts.launcher_version) +
                       "," + json::Quote("game_build") + ":" + json::Quote(facts.game_build) + "}";
    HttpReply reply = Post(config, "/v1/reports/feedback", body);
    if (reply.failure != HttpFailure::NoFailure) {
        answer.stage = "connect";
        answer.error = "unreachable";
        answer.outcome = FeedbackOutcome::Unreachable;
        return answer;
    }
    answer.stage = "call";
    auto v = ObjectOf(reply);
    if (v) {
        answer.error = v->StringOr("error");
        answer.detail = v->StringOr("detail").substr(0, kDetailBytes);
    }
    if (reply.status_code == 200) {
        // A 200 is accepted only if the reply echoes the submitted result; otherwise the answer is
        // Failed with malformed_reply, replacing any error text read above.
        if (v && v->StringOr("test_feedback") == result) {
            answer.outcome = FeedbackOutcome::Accepted;
        } else {
            answer.outcome = FeedbackOutcome::Failed;
            answer.error = "malformed_reply";
            answer.detail = "test_feedback";
        }
        return answer;
    }
    // Status 200 has been handled above, so this cannot yield Accepted.
    answer.outcome = FeedbackOutcomeOf(reply.status_code, answer.error, reply.failure);
    return answer;
}

// Builds the local record for a freshly sent report. Its status starts as "new" with the
// submission time as its revision. Use it after a Sent outcome, as other receipts have no ticket.
TrackedReport TrackedReportOf(const IncidentPackage& package, const IncidentReceipt& receipt) {
    TrackedReport r;
    r.ticket = receipt.ticket;
    r.receipt = receipt.receipt;
    r.submitted_at = receipt.submitted_at;
    r.description = package.Value("description");
    r.log_file = package.Value("log_file");
    r.launcher_version = package.Value("launcher_version");
    r.game_build = package.Value("game_build");
    r.operating_system = package.Value("operating_system");
    r.status = "new";
    r.status_updated_at = receipt.submitted_at;
    return r;
}

}  // namespace mb
