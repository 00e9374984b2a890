// The request engine: option checks, redirects followed hop by hop under the address filter
// and origin rules, retries with a doubling delay within the total time limit, log lines.
#include <algorithm>
#include <thread>
#include <vector>

#include "launcher/qrv/http_internal.h"

namespace qrv {

namespace {

// While this holds a function, Transfer calls it in place of sleeping between attempts. It has no
// lock, so set it only while no transfer is running.
std::function<void(int64_t)> g_retry_wait;

}  // namespace

// Passing an empty function brings the real sleep back, since Transfer tests the stored function
// before each use.
void SetRetryWaitForTesting(std::function<void(int64_t delay_ms)> wait) {
    g_retry_wait = std::move(wait);
}

namespace http {

namespace {

std::string Name(const HttpOptions& o) {
    return o.log_name.empty() ? "request" : o.log_name;
}

// The steady clock keeps the result right when the system time is changed during a transfer. Part
// milliseconds are dropped.
int64_t ElapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Writes one line of state for a redirect, a success or a failure. Elapsed time counts from the
// start of the whole transfer, so after a retry it includes the earlier attempts and the waits
// between them.
void LogResult(const HttpOptions& o, const HttpReport& r, const char* word,
               Clock::time_point start) {
    if (!o.log) return;
    std::string line = "http " + Name(o) + ": " + word + " host=" + r.host +
                       " status=" + std::to_string(r.status) +
                       " error=" + std::to_string(static_cast<uint64_t>(r.error)) +
                       " bytes=" + std::to_string(r.bytes) + "/" + std::to_string(r.expected) +
                       " redirects=" + std::to_string(r.redirects) +
                       " elapsed_ms=" + std::to_string(ElapsedMs(start));
    if (!r.reason.empty()) line += " reason=" + r.reason;
    o.log(line);
}

// Checks the header text before any URL is parsed or contacted. Line breaks are refused because
// they would end a header early and let the rest of the text pass as another header.
bool HeadersValid(const HttpOptions& o) {
    if (o.user_agent.find_first_of("\r\n") != std::string::npos) return false;
    for (const HttpHeader& h : o.headers) {
        if (h.name.empty()) return false;
        for (char c : h.name)
            if (!std::isalnum(uint8_t(c)) && c != '_' && c != '-') return false;
        // The explicit length of 3 is needed: without it the string would end at its leading NUL
        // and the search set would be empty.
        if (h.value.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return false;
    }
    return true;
}

// Turns a failure into the short word used in the report and the log. The order matters: cancel
// and timeout flags win over the message, and the messages win over the status. The messages are
// matched by their exact text, so rewording one in Attempt or RedirectError without changing it
// here drops that failure through to the rules at the end.
std::string ReasonFor(const HttpReport& r, const std::string& e) {
    if (r.cancelled) return "cancelled";
    if (r.timed_out) return "timeout";
    if (e == "Not a valid web address.") return "policy";
    if (e == "The download could not be saved.") return "file";
    if (e == "The server redirected in a loop.") return "policy";
    if (e == "The server sent an invalid response.") return "invalid";
    if (e == "The download address is not allowed.") return "policy";
    if (e == "The server redirected too many times.") return "policy";
    if (e == "The server sent more data than expected.") return "too_large";
    if (e == "The server redirected to an insecure address.") return "policy";
    if (e == "The server redirected to an unsupported address.") return "policy";
    if (r.interrupted) return "interrupted";
    // Reached when no flag or known message explains the failure. Status 0 or 200 does not account
    // for it either, so it counts as a network fault, while a status such as 404 gives "http".
    if (r.status == 0 || r.status == 200) return "network";
    return "http";
}

// Makes one full try, from the first address through its redirects, and returns an empty string on
// success or the error text. The list of visited addresses starts empty on each call, so a retry
// may go through the same addresses again.
std::string Attempt(const ParsedUrl& first, const HttpOptions& o, const PostBody* body,
                    const Sink& sink, Task* task, HttpReport& report, Clock::time_point start) {
    ParsedUrl current = first;
    std::vector<std::string> visited;
    while (true) {
        const std::string url = current.Normalised();
        visited.push_back(url);
        // Runs for the first address and again for each redirect target, before FetchHop is
        // called, so a permitted address cannot lead on to a refused one.
        if (o.allow && !o.allow(url)) return "The download address is not allowed.";
        // Compares with the first address, not the previous hop. Going from A to B and back to
        // another path on A makes this true again.
        const bool same = current.scheme == first.scheme && current.host == first.host &&
                          current.port == first.port;
        std::string error, location;
        const Hop hop =
            FetchHop(url, current, same, start, o, body, sink, task, report, error, location);
        if (hop == Hop::Done) return {};
        if (hop == Hop::Failed) return error;
        // Tested before the count goes up: with a limit of 3, three redirects are followed and the
        // fourth fails. A limit of 0 refuses the first one.
        if (report.redirects >= o.max_redirects) return "The server redirected too many times.";
        ParsedUrl next;
        if (const char* refusal = RedirectError(current, location, next)) return refusal;
        // Both sides are normalised, so addresses that differ only in host case, fragment or a
        // written default port count as the same one.
        if (std::find(visited.begin(), visited.end(), next.Normalised()) != visited.end())
            return "The server redirected in a loop.";
        // Counted before logging, so the line already includes this redirect.
        ++report.redirects;
        LogResult(o, report, "redirect", start);
        current = next;
    }
}

}  // namespace

// The time limits and the byte limit must be at least 1, while redirects and delays may be 0. The
// unsigned cast turns a negative retry count into a huge number, so one comparison enforces 0 to
// 5.
bool OptionsValid(const HttpOptions& o) {
    return o.connect_timeout_ms >= 1 && o.stall_timeout_ms >= 1 && o.total_timeout_ms >= 1 &&
           o.max_bytes >= 1 && o.max_redirects >= 0 && o.retry_delay_ms >= 0 &&
           o.max_retry_delay_ms >= 0 && static_cast<uint32_t>(o.retries) <= 5;
}

void ResetReport(HttpReport& report) {
    report = HttpReport();
}

// With a base of 500 ms and a cap of 5000 ms, attempts 1, 2 and 3 give 500, 1000 and 2000 ms. If
// the server asked for 3000 ms after attempt 3, the result is 3000. A server wait above the cap
// gives -1, as retrying sooner would ignore the server's request.
int64_t RetryDelay(const HttpOptions& o, int attempt, int64_t retry_after_ms) {
    if (retry_after_ms > o.max_retry_delay_ms) return -1;
    // In 64 bits and capped before it can grow: retries are at most 5, so the shift is small.
    int64_t delay = int64_t(o.retry_delay_ms) << std::min(attempt - 1, 30);
    delay = std::min<int64_t>(delay, o.max_retry_delay_ms);
    // Comes after the cap, yet cannot exceed it, because a longer server wait was refused at the
    // top.
    delay = std::max<int64_t>(delay, retry_after_ms);
    return delay < 0 ? -1 : delay;
}

// Validates the input, then repeats Attempt until it succeeds or a retry is ruled out, and returns
// the last error. An invalid header, limit or address fails before any attempt is made.
std::string Transfer(const std::string& url, const Sink& sink, const std::function<bool()>& reset,
                     Task* task, const HttpOptions& o, const PostBody* body) {
    HttpReport local;
    // The local report stands in when the caller gave none, so the code below can write to it
    // without a null check.
    HttpReport& report = o.report ? *o.report : local;
    ResetReport(report);
    if (!HeadersValid(o)) return "The request headers are not valid.";
    if (!OptionsValid(o)) {
        report.reason = "policy";
        return "The download limits are not valid.";
    }
    ParsedUrl first;
    if (!ParseUrl(url, first)) return "Not a valid web address.";
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(o.total_timeout_ms);
    for (int attempt = 1;; ++attempt) {
        // Each attempt starts with a fresh report, so the caller sees the last attempt only, and
        // the redirect limit applies to each attempt separately.
        ResetReport(report);
        report.host = first.host;
        report.attempts = attempt;
        const std::string error = Attempt(first, o, body, sink, task, report, start);
        if (!error.empty()) report.reason = ReasonFor(report, error);
        LogResult(o, report, error.empty() ? "done" : "failed", start);
        if (error.empty()) return {};
        // With retries set to 2, attempts 1 and 2 may be followed by another and attempt 3 returns
        // its error, which makes three tries at most.
        if (!report.retryable || report.cancelled || attempt > o.retries) return error;
        const int64_t delay = RetryDelay(o, attempt, report.retry_after_ms);
        if (delay < 0) return error;
        // A wait that would use up the remaining time is not begun. With 1000 ms left, a delay of
        // 1000 ms already returns the error at once.
        if (Clock::now() + std::chrono::milliseconds(delay) >= deadline) return error;
        // Lets the caller drop the data of the failed attempt before new data arrives. If it
        // returns false, the transfer ends with the attempt's own error.
        if (!reset()) return error;
        if (o.log)
            o.log("http " + Name(o) + ": retry attempt=" + std::to_string(attempt + 1) +
                  " delay_ms=" + std::to_string(delay) + " after=" + report.reason);
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(delay);
        bool waited = false;
        // Cancellation is checked at least once, even for a delay of 0, and then between sleeps of
        // at most 20 ms, so a long delay does not hold up a cancel. The replacement wait gets the
        // full delay in a single call.
        while (!waited) {
            if (task && task->cancelled()) {
                report.cancelled = true;
                report.reason = "cancelled";
                LogResult(o, report, "failed", start);
                return "Cancelled.";
            }
            if (g_retry_wait) {
                g_retry_wait(delay);
                waited = true;
            } else if (Clock::now() >= end) {
                waited = true;
            } else {
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(std::chrono::milliseconds(20), end - Clock::now()));
            }
        }
    }
}

}  // namespace http

// The response holds a body only on success. It is emptied before a retry, so that the new body is
// not appended to part of the old one, and again after a final failure.
std::string HttpGet(const std::string& url, std::string& response, Task* task,
                    const HttpOptions& options) {
    response.clear();
    const std::string error = http::Transfer(
        url,
        [&](const char* data, size_t size) {
            response.append(data, size);
            return true;
        },
        [&] {
            response.clear();
            return true;
        },
        task, options, nullptr);
    if (!error.empty()) response.clear();
    return error;
}

// The response is cleared first, even when the content type is then refused, so body and response
// must not be the same string.
std::string HttpPost(const std::string& url, const std::string& body,
                     const std::string& content_type, std::string& response, Task* task,
                     const HttpOptions& options) {
    response.clear();
    if (content_type.empty() || content_type.find_first_of("\r\n") != std::string::npos)
        return "The request is not valid.";
    HttpOptions copy = options;
    // With no redirects allowed, a redirect answer ends in an error and the body is not sent on to
    // another address. The other options, including the retry count, stay as the caller set them.
    copy.max_redirects = 0;
    // Refers to the caller's body without copying it. That holds because Transfer returns only
    // after the last attempt is finished.
    const http::PostBody post{body, content_type};
    const std::string error = http::Transfer(
        url,
        [&](const char* data, size_t size) {
            response.append(data, size);
            return true;
        },
        [&] {
            response.clear();
            return true;
        },
        task, copy, &post);
    if (!error.empty()) response.clear();
    return error;
}

}  // namespace qrv
