// One HTTPS POST on a fresh connection with one reply read back, within fixed time and size
// limits, over OpenSSL and POSIX sockets, on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mb {

// A numeric IPv6 host keeps its square brackets here; the exchange strips them before resolving.
struct ServiceAddress {
    std::string host;
    int32_t port = 443;
    std::string path = "/";
};

// InvalidRequest is returned before a socket is opened, while the later values come from the
// exchange itself.
enum class HttpFailure : int32_t {
    NoFailure = 0,
    InvalidRequest = 1,
    TransportError = 2,
    TimedOut = 3,
    CertificateRejected = 4,
};

// On a failure made by the exchange, status_code stays 0 and body stays empty, so check failure
// first.
struct HttpReply {
    HttpFailure failure = HttpFailure::NoFailure;
    int32_t status_code = 0;
    std::string body;
};

// The three phase limits add up to 43000 ms, but total_ms caps the whole at 30000, so raising one
// phase alone may change nothing.
struct HttpLimits {
    int32_t connect_ms = 8000;
    int32_t send_ms = 15000;
    int32_t receive_ms = 20000;
    int32_t total_ms = 30000;
    uint64_t max_body_bytes = 262144;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using PostJsonFunction = std::function<HttpReply(const std::string& address,
                                                 const std::string& body, const HttpLimits&)>;
using PostBinaryFunction =
    std::function<HttpReply(const std::string& address, const uint8_t* data, size_t size,
                            const HttpHeaders& headers, const HttpLimits&)>;

bool ParseServiceAddress(std::string_view text, ServiceAddress& out);
// With framed null the caller learns only whether the bytes parse; the read loop passes it to
// decide whether to stop early.
bool ParseHttpResponse(std::string_view raw, HttpReply& reply, bool* framed = nullptr);
HttpReply PostOverHttpsPosix(const std::string& address, const uint8_t* data, size_t size,
                             const std::string& content_type, const HttpHeaders& headers,
                             const HttpLimits& limits);
HttpReply PostJsonOverHttps(const std::string& address, const std::string& body,
                            const HttpLimits& limits);
HttpReply PostBinaryOverHttps(const std::string& address, const uint8_t* data, size_t size,
                              const HttpHeaders& headers, const HttpLimits& limits);

}  // namespace mb
