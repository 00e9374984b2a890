/*
 * Runs a small HTTPS server on the loopback address and makes the certificates it presents. The
 * constructor prepares the certificates, binds a port and starts a thread in Serve, which hands
 * accepted connections to Handle one at a time. Handle does the TLS handshake, parses one request,
 * records it under mutex_, asks the handler for the reply and writes its bytes. The test's thread
 * and the server thread share requests_, guarded by mutex_, and the atomic stop_, which the
 * destructor sets before it joins.
 */
#include "tests/reports/tls_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tests/reports/temp_folder.h"

namespace mb::test {
namespace fs = std::filesystem;
namespace {

// The longest a loop sleeps in poll before it looks at its stop flag or deadline again.
constexpr int kPollMs = 50;
// Serve gives up after this long even if stop_ is still false.
constexpr auto kMaxLife = std::chrono::seconds(30);
constexpr auto kStallHold = std::chrono::seconds(3);

// The command's own output is discarded, so the exception's text is what tells which step failed.
void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
}

// Needs ca.pem and ca.key in dir already. The name forms the files: "server" gives server.key,
// server.csr, server.ext and server.pem.
void MakeLeaf(const fs::path& dir, const std::string& name, const std::string& san) {
    std::string key = (dir / (name + ".key")).string(), csr = (dir / (name + ".csr")).string();
    std::string cert = (dir / (name + ".pem")).string(), ext = (dir / (name + ".ext")).string();
    // Clients match the host against subjectAltName. It goes through an extension file because the
    // signing command below does not take extensions from the request by default.
    WriteFile(ext, "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n");
    Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + key +
        " -out " + csr + " -subj /CN=" + name);
    Run("openssl x509 -req -in " + csr + " -CA " + (dir / "ca.pem").string() + " -CAkey " +
        (dir / "ca.key").string() + " -CAcreateserial -days 2 -out " + cert + " -extfile " + ext);
}

TestCertificates MakeCertificates() {
    TestCertificates c;
    std::string pattern = (fs::temp_directory_path() / "mbtestca-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern itself and returns a pointer to that buffer, hence
    // the writable data().
    c.folder = ::mkdtemp(pattern.data());
    c.ca = c.folder / "ca.pem";
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=Mirebrook-Test-CA -addext basicConstraints=critical,CA:TRUE -addext "
        "keyUsage=critical,keyCertSign,cRLSign -keyout " +
        (c.folder / "ca.key").string() + " -out " + c.ca.string());
    MakeLeaf(c.folder, "server", "DNS:localhost,IP:127.0.0.1");
    // Signed by the same CA as the server's, so a client that refuses it does so over the host
    // name and not over the chain.
    MakeLeaf(c.folder, "wrong", "DNS:wrong.example");
    c.server_cert = c.folder / "server.pem";
    c.server_key = c.folder / "server.key";
    c.wrong_cert = c.folder / "wrong.pem";
    c.wrong_key = c.folder / "wrong.key";
    ::setenv("SSL_CERT_FILE", c.ca.c_str(), 1);
    return c;
}

struct FolderRemover {
    const TestCertificates& certs;
    ~FolderRemover() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(certs.folder, ec);
    }
};

// Collects decrypted bytes until the head and Content-Length bytes of body are there, and fills
// out. Returns false when the peer closes, TLS fails or five seconds pass first.
bool ReadRequest(SSL* ssl, int fd, StandInRequest& out) {
    std::string raw;
    char buffer[16384];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t header_end = std::string::npos;
    size_t length = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with Content-Length 20 is
        // complete at 124 bytes.
        if (header_end != std::string::npos && raw.size() >= header_end + 4 + length) break;
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) {
            int e = SSL_get_error(ssl, n);
            // Handle sets a receive timeout on the socket, so a quiet client shows up here as
            // WANT_READ and the deadline decides.
            if (e != SSL_ERROR_WANT_READ) return false;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, kPollMs);
            continue;
        }
        raw.append(buffer, static_cast<size_t>(n));
        // Searches all of raw, not just the new chunk, so a blank line split over two reads is
        // still found. The head is parsed once.
        if (header_end == std::string::npos &&
            (header_end = raw.find("\r\n\r\n")) != std::string::npos) {
            std::string head = raw.substr(0, header_end);
            size_t line_end = head.find("\r\n");
            std::string first = head.substr(0, line_end);
            // For "POST /v1/reports HTTP/1.1" sp1 is 4 and sp2 is 16, so the path is the 11
            // characters from position 5.
            size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
            out.method = first.substr(0, sp1);
            out.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
            // at stands on the line break before a header, so the header's text begins at at + 2.
            // A head without headers leaves npos and skips the loop.
            size_t at = line_end;
            while (at != std::string::npos && at < head.size()) {
                size_t next = head.find("\r\n", at + 2);
                std::string line = head.substr(
                    at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string name = line.substr(0, colon);
                    for (char& ch : name)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    std::string value = line.substr(colon + 1);
                    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
                    out.headers[name] = value;
                }
                at = next;
            }
            // A missing header becomes an empty entry and reads as length 0, so such a request
            // ends with its head.
            length = std::strtoull(out.headers["content-length"].c_str(), nullptr, 10);
        }
    }
    if (header_end == std::string::npos || raw.size() < header_end + 4 + length) return false;
    out.body = raw.substr(header_end + 4, length);
    out.raw = raw;
    return true;
}

}  // namespace

const TestCertificates& Certificates() {
    static const TestCertificates certs = MakeCertificates();
    // Function statics are destroyed in reverse order, so the remover, built second, still finds
    // certs alive when it deletes the folder.
    static FolderRemover remover{certs};
    return certs;
}

StandInReply JsonReply(int status, const std::string& body) {
    return {"HTTP/1.1 " + std::to_string(status) +
            " X\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
}

// The handler runs on the server thread, so what it captures must outlive this object and tolerate
// use from there.
TlsStandIn::TlsStandIn(Handler handler, Mode mode) : handler_(std::move(handler)), mode_(mode) {
    // Done before the thread starts, so SSL_CERT_FILE is set before a client can connect here.
    Certificates();
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads back which.
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TlsStandIn::~TlsStandIn() {
    stop_ = true;
    // Join comes before close, so Serve never polls a closed descriptor. A connection in progress
    // is finished first.
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
}

std::string TlsStandIn::Address(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
}

std::vector<StandInRequest> TlsStandIn::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TlsStandIn::Serve() {
    auto end = std::chrono::steady_clock::now() + kMaxLife;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Handle(fd);
        ::close(fd);
    }
}

void TlsStandIn::Handle(int fd) {
    // Accepts the connection but sends no TLS byte, until the client leaves, the test ends or
    // kStallHold passes.
    if (mode_ == Mode::StallHandshake) {
        auto until = std::chrono::steady_clock::now() + kStallHold;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, kPollMs);
            char c;
            // Peeking 0 bytes from a readable socket means that the client has closed its side.
            if ((p.revents & (POLLHUP | POLLERR)) ||
                ((p.revents & POLLIN) && ::recv(fd, &c, 1, MSG_PEEK) == 0))
                break;
        }
        return;
    }
    const auto& certs = Certificates();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    bool wrong = mode_ == Mode::WrongCertificate;
    SSL_CTX_use_certificate_file(ctx, (wrong ? certs.wrong_cert : certs.server_cert).c_str(),
                                 SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, (wrong ? certs.wrong_key : certs.server_key).c_str(),
                                SSL_FILETYPE_PEM);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // Bounds the blocking handshake, reads and writes, so a silent client cannot hold up the
    // destructor's join.
    struct timeval tv {
        5, 0
    };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    StandInRequest request;
    if (SSL_accept(ssl) == 1 && ReadRequest(ssl, fd, request)) {
        {
            // Recorded before the reply goes out, so a client that has its answer finds the
            // request in Requests(). The lock ends before the handler runs, which may therefore
            // call Requests() itself.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        StandInReply reply = handler_(request);
        size_t sent = 0;
        while (sent < reply.bytes.size()) {
            int n = SSL_write(ssl, reply.bytes.data() + sent,
                              static_cast<int>(reply.bytes.size() - sent));
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

}  // namespace mb::test
