// A small HTTPS server on 127.0.0.1 for the HTTP client's tests, with a certificate from a
// test CA made at start; each request is answered by the test's handler with raw bytes.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mbtest {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query
    std::string head;    // the whole request head
    std::string body;
};

struct HttpAnswer {
    std::string bytes;  // status line, headers and body as sent
    int hold_ms = 0;    // wait this long after the first `split` bytes
    size_t split = 0;   // 0: send everything at once
};

class TlsServer {
   public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    // Serves with the process's test CA and server certificate (made on first use).
    explicit TlsServer(Handler handler);
    ~TlsServer();

    int port() const { return port_; }
    std::string Url(const std::string& path) const;
    const std::filesystem::path& ca_file() const { return ca_; }
    std::vector<HttpRequest> requests();

    static HttpAnswer Reply(int status, const std::string& body,
                            const std::string& extra_headers = "");

   private:
    void Serve();
    void Answer(int fd);

    Handler handler_;
    std::filesystem::path ca_, cert_, key_;
    int listen_fd_ = -1;
    int port_ = 0;
    void* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace mbtest
