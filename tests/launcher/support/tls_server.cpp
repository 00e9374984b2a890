/*
 * Runs an HTTPS server on a free loopback port for as long as a TlsServer lives. The constructor
 * makes or reuses the process's certificates, opens the socket and starts one thread, which takes
 * connections one after another: it reads a request, records it under the mutex, asks the handler
 * for the answer and sends those bytes, with a pause between two parts if the answer wants one.
 * The handler runs on that thread, so data it shares with the test needs its own synchronisation.
 */
#include "tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace mbtest {

namespace {

// The tool's output is hidden, so the exception carries the command line to show which step
// failed.
void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The test CA and the server certificate, made once per test process in a folder of its own.
const fs::path& CertificateFolder() {
    // A static local is initialised once even when several threads arrive together; if a command
    // throws, the next call starts over with a new folder.
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "mb-tls-XXXXXX").string();
        const fs::path f = mkdtemp(pattern.data());
        const std::string d = f.string();
        // The -nodes option leaves the keys unencrypted, so neither openssl nor the server asks
        // for a passphrase.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Run("openssl req -x509" + ec + " -days 2 -subj /CN=MirebrookTestCA -keyout '" + d +
            "/ca.key' -out '" + d + "/ca.pem'");
        Run("openssl req" + ec + " -subj /CN=127.0.0.1 -keyout '" + d + "/server.key' -out '" + d +
            "/server.csr'");
        // The address is listed as an IP entry because Url names the server by 127.0.0.1. The
        // temporary stream closes at the end of this statement, so the file is complete when
        // openssl reads it.
        std::ofstream(f / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        Run("openssl x509 -req -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
            "/ca.key' -CAcreateserial -days 2 -extfile '" + d + "/ext.cnf' -out '" + d +
            "/server.pem'");
        // Removed at exit; the name is kept in plain memory, which outlives every destructor.
        static char name[4096];
        std::snprintf(name, sizeof name, "%s", d.c_str());
        // atexit takes a plain function pointer, so the lambda can capture nothing and reaches the
        // path through the static array.
        std::atexit([] {
            std::error_code error;
            fs::remove_all(name, error);
        });
        return f;
    }();
    return folder;
}

}  // namespace

TlsServer::TlsServer(Handler handler) : handler_(std::move(handler)) {
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up early must not end the test
    const fs::path& folder = CertificateFolder();
    ca_ = folder / "ca.pem";
    cert_ = folder / "server.pem";
    key_ = folder / "server.key";
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key_.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot set up TLS");
    ctx_ = ctx;
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 16) != 0)
        throw std::runtime_error("cannot listen");
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses the socket and the context at once.
    thread_ = std::thread(&TlsServer::Serve, this);
}

TlsServer::~TlsServer() {
    // The thread must be joined before the socket and context it uses are released. The wait is
    // short when idle, as Serve looks at the flag at least every 50 ms.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> TlsServer::requests() {
    // Returns a copy made under the lock, since the server thread may be adding to the list.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

HttpAnswer TlsServer::Reply(int status, const std::string& body, const std::string& extra) {
    HttpAnswer a;
    // The extra headers must each end in a line break of their own, since the blank line that
    // closes the head follows directly. A body of "ok" gives Content-Length: 2.
    a.bytes = "HTTP/1.1 " + std::to_string(status) +
              " Status\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    return a;
}

void TlsServer::Serve() {
    // Requests are bounded by the tests; the loop ends when the server is destroyed.
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The timeout brings the loop back to the stop flag even when no client connects.
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        Answer(fd);
        close(fd);
    }
}

void TlsServer::Answer(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    // A client that breaks off the handshake, for example because it does not trust the CA, leaves
    // no recorded request and never reaches the handler.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    std::string data;
    char buffer[4096];
    HttpRequest request;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give_up) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, size_t(n));
        const size_t end = data.find("\r\n\r\n");
        // The head may arrive in several reads, so it is searched for again in all the data so
        // far.
        if (end == std::string::npos) continue;
        request.head = data.substr(0, end + 4);
        size_t length = 0;
        // The header must be spelled exactly like this; its 16 characters are skipped to reach the
        // number. Without it the body counts as empty.
        const size_t cl = request.head.find("Content-Length: ");
        if (cl != std::string::npos)
            length = std::strtoul(request.head.c_str() + cl + 16, nullptr, 10);
        // With a head of 100 bytes and a length of 20, reading goes on until 120 bytes are there.
        if (data.size() >= end + 4 + length) {
            request.body = data.substr(end + 4, length);
            break;
        }
    }
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the method "GET" and the
    // six characters "/a?b=1" as target.
    const size_t sp1 = request.head.find(' '), sp2 = request.head.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) {
        request.method = request.head.substr(0, sp1);
        request.target = request.head.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    {
        // The lock ends with this block, before the handler runs, so a handler may call requests()
        // itself. Recording comes before the answer, so a client that has its reply finds its
        // request in the list.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    const HttpAnswer answer = handler_(request);
    // A split beyond the end is cut to the size, so 500 for an answer of 120 bytes sends all 120
    // in the first write.
    const size_t split =
        answer.split ? std::min(answer.split, answer.bytes.size()) : answer.bytes.size();
    SSL_write(ssl, answer.bytes.data(), int(split));
    if (answer.hold_ms > 0) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.hold_ms);
        // Waiting in small slices lets the destructor cut a long hold short.
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (split < answer.bytes.size())
        SSL_write(ssl, answer.bytes.data() + split, int(answer.bytes.size() - split));
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

}  // namespace mbtest
