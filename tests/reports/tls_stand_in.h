// A stand-in HTTPS server on 127.0.0.1 for the report tests, with certificates from a test CA
// that the openssl command makes once per test run and that the client trusts through
// SSL_CERT_FILE. The server stops by itself: every wait is bounded and it closes with the test.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mb::test {

struct TestCertificates {
    std::filesystem::path folder;
    std::filesystem::path ca;
    std::filesystem::path server_cert, server_key;  // valid for localhost and 127.0.0.1
    std::filesystem::path wrong_cert, wrong_key;    // valid for another host only
};

// Made on first use; SSL_CERT_FILE then names the test CA.
const TestCertificates& Certificates();

struct StandInRequest {
    std::string method, path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string raw;  // the whole request as received
};

// What the stand-in sends back, byte for byte; the connection closes after it, also when the
// bytes promise more (a cut-off reply).
struct StandInReply {
    std::string bytes;
};

StandInReply JsonReply(int status, const std::string& body);

class TlsStandIn {
   public:
    enum class Mode { Normal, WrongCertificate, StallHandshake };
    using Handler = std::function<StandInReply(const StandInRequest&)>;

    TlsStandIn(Handler handler, Mode mode = Mode::Normal);
    ~TlsStandIn();
    TlsStandIn(const TlsStandIn&) = delete;
    TlsStandIn& operator=(const TlsStandIn&) = delete;

    int port() const { return port_; }
    std::string Address(const std::string& host = "localhost") const;
    std::vector<StandInRequest> Requests();

   private:
    void Serve();
    void Handle(int fd);

    Handler handler_;
    Mode mode_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<StandInRequest> requests_;
    std::thread thread_;
};

}  // namespace mb::test
