// The framework's HTTP client: every request runs through a child "curl" process, one per
// hop; redirects are followed here under origin rules, failures retried with a doubling delay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/qrv/task.h"

namespace qrv {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpReport {
    int32_t status = 0;
    int64_t error = 0;
    int64_t bytes = 0;
    int64_t expected = -1;
    int32_t redirects = 0;
    std::string host;
    bool timed_out = false;
    bool cancelled = false;
    bool interrupted = false;
    bool retryable = false;
    std::string reason;
    int32_t attempts = 0;
    int64_t retry_after_ms = -1;
};

struct HttpOptions {
    std::vector<HttpHeader> headers;
    std::string user_agent = "QRV-Launcher/1.1";
    int32_t connect_timeout_ms = 15000;
    int32_t stall_timeout_ms = 30000;
    int32_t total_timeout_ms = 1800000;
    int64_t max_bytes = 1073741824;
    int64_t expected_bytes = 0;
    int32_t max_redirects = 5;
    int32_t retries = 2;
    int32_t retry_delay_ms = 1000;
    int32_t max_retry_delay_ms = 10000;
    std::string log_name;
    std::function<bool(const std::string&)> allow;
    HttpReport* report = nullptr;
    std::function<void(const std::string&)> log;
    std::function<std::string(const std::string&)> verify;
};

// Resolves a redirect's Location against the URL that answered it; empty on success with the
// normalised target in `target`, else the refusal.
std::string RedirectTarget(const std::string& current, const std::string& location,
                           std::string& target);
bool SameOrigin(const std::string& a, const std::string& b);

std::string HttpGet(const std::string& url, std::string& response, Task* task,
                    const HttpOptions& options);
std::string HttpPost(const std::string& url, const std::string& body,
                     const std::string& content_type, std::string& response, Task* task,
                     const HttpOptions& options);
std::string DownloadFile(Task& task, const std::string& url, const std::string& destination,
                         const HttpOptions& options);

// Test seam: retry waits call this with the delay instead of sleeping (null restores sleeping).
void SetRetryWaitForTesting(std::function<void(int64_t delay_ms)> wait);

}  // namespace qrv
