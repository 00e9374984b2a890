// Pieces shared by the HTTP client's files: parsed URLs, the hop through curl and the request
// engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/qrv/http.h"

namespace qrv::http {

struct ParsedUrl {
    std::string scheme;
    std::string host;
    int32_t port = 0;
    std::string path;
    std::string Origin() const;
    std::string Normalised() const { return Origin() + path; }
};

std::string Lower(const std::string& text);
bool ParseUrl(const std::string& text, ParsedUrl& out);
// Null on success (`next` filled), else the refusal text.
const char* RedirectError(const ParsedUrl& current, const std::string& location, ParsedUrl& next);

struct PostBody {
    const std::string& body;
    std::string content_type;
};

enum class Hop : int32_t { Done = 0, Redirect = 1, Failed = 2 };

using Sink = std::function<bool(const char* data, size_t size)>;
using Clock = std::chrono::steady_clock;

bool OptionsValid(const HttpOptions& options);
void ResetReport(HttpReport& report);

Hop FetchHop(const std::string& url, const ParsedUrl& parsed, bool same_origin,
             Clock::time_point start, const HttpOptions& options, const PostBody* body,
             const Sink& sink, Task* task, HttpReport& report, std::string& error,
             std::string& location);

std::string Transfer(const std::string& url, const Sink& sink, const std::function<bool()>& reset,
                     Task* task, const HttpOptions& options, const PostBody* body);

// "The server answered <status>." and whether that status may be retried.
std::string StatusError(HttpReport& report);
// Whole seconds for curl from milliseconds, rounded up; 0 below 1 ms.
int64_t CurlSeconds(int64_t ms);
// The delay before retry `attempt` + 1, or -1 when none is allowed.
int64_t RetryDelay(const HttpOptions& options, int attempt, int64_t retry_after_ms);

}  // namespace qrv::http
