// One HTTPS exchange: resolve, connect, verify the peer, write the request, read one reply.
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "reports/https_transport.h"

namespace mb {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCaBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};
constexpr size_t kWritePiece = 1 << 20;
constexpr size_t kReadPiece = 16384;
constexpr char kUserAgent[] = "Mirebrook-Ravudiduze/0.1.0 bug-report";

// Owns the socket and both OpenSSL objects, so each early return in the exchange releases whatever
// was set up by then. SSL_set_fd leaves the descriptor with the caller, hence the separate close.
// Pass it by reference, because a copy would free the same handles twice.
struct Connection {
    int fd = -1;
    SSL_CTX* context = nullptr;
    SSL* session = nullptr;
    ~Connection() {
        if (session) SSL_free(session);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) ::close(fd);
    }
};

// Keeps a write to a closed connection from stopping the process: SIGPIPE is blocked for the
// calling thread during the exchange and any SIGPIPE it raised is consumed afterwards.
class PipeSignalHold {
   public:
    PipeSignalHold() {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to other code, so the destructor must leave
        // it in place.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &previous_);
    }
    // The signal is consumed before the old mask returns, because unblocking with a SIGPIPE still
    // pending would deliver it. The zero timeout makes sigtimedwait a poll that ends the loop once
    // nothing is pending.
    ~PipeSignalHold() {
        if (!was_pending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            timespec zero{0, 0};
            while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

   private:
    sigset_t previous_;
    bool was_pending_ = false;
};

// Rounds the remaining time down to whole milliseconds, so 0.9 ms gives 0. A passed deadline must
// also give 0, since poll takes a negative timeout as wait forever.
int TimeoutMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 1) return 0;
    return static_cast<int>(std::min<long long>(left, INT_MAX));
}

// True when the socket became ready before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        // The timeout is computed afresh on each turn, so a poll interrupted by a signal goes on
        // with the time left and not with a new allowance.
        int r = ::poll(&p, 1, TimeoutMs(deadline));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

HttpReply Failed(HttpFailure failure) {
    HttpReply reply;
    reply.failure = failure;
    return reply;
}

// Tries the resolved addresses in turn until one connects. They share one deadline: if the first
// uses it up, the next gets a poll of 0 ms. A single timeout makes the overall failure TimedOut,
// even when other addresses were refused.
HttpFailure Connect(Connection& c, const std::string& host, int port,
                    Clock::time_point connect_deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
        if (list) ::freeaddrinfo(list);
        return HttpFailure::TransportError;
    }
    bool timed_out = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            c.fd = fd;
            break;
        }
        if (errno != EINPROGRESS) {
            ::close(fd);
            continue;
        }
        if (!WaitFor(fd, POLLOUT, connect_deadline)) {
            timed_out = true;
            ::close(fd);
            continue;
        }
        int error = 0;
        socklen_t len = sizeof error;
        // Writable does not mean connected: a refused connection also ends the wait, and SO_ERROR
        // tells the two apart.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (error == 0) {
            c.fd = fd;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    if (c.fd >= 0) return HttpFailure::NoFailure;
    return timed_out ? HttpFailure::TimedOut : HttpFailure::TransportError;
}

// Must run after Connect, because it hands c.fd to the session, and before Handshake, because the
// trust store and the expected name have to be in place when the certificate arrives.
bool SetUpTls(Connection& c, const ServiceAddress& address, const std::string& name, bool literal) {
    c.context = SSL_CTX_new(TLS_client_method());
    if (!c.context) return false;
    if (!SSL_CTX_set_min_proto_version(c.context, TLS1_2_VERSION)) return false;
    // A peer that closes without a TLS close_notify then counts as an orderly end, which the reply
    // loop sees as SSL_ERROR_ZERO_RETURN.
    SSL_CTX_set_options(c.context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_default_verify_paths(c.context);
    for (const char* bundle : kCaBundles)
        if (::access(bundle, R_OK) == 0 &&
            SSL_CTX_load_verify_locations(c.context, bundle, nullptr) == 1)
            break;
    SSL_CTX_set_verify(c.context, SSL_VERIFY_PEER, nullptr);
    c.session = SSL_new(c.context);
    if (!c.session || SSL_set_fd(c.session, c.fd) != 1) return false;
    X509_VERIFY_PARAM* param = SSL_get0_param(c.session);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An IP address is checked against the certificate's IP entries. SNI is skipped for it, since
    // that extension carries only DNS names.
    if (literal) return X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
    (void)address;
    if (SSL_set_tlsext_host_name(c.session, name.c_str()) != 1) return false;
    // A valid chain alone would accept a certificate issued for another host; this ties it to the
    // name. Length 0 lets OpenSSL measure the string.
    return X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) == 1;
}

HttpFailure Handshake(Connection& c, Clock::time_point deadline) {
    while (true) {
        // SSL_get_error also consults the thread's error queue, so a leftover entry could turn a
        // plain retry into a failure. The write and read loops clear it for the same reason.
        ERR_clear_error();
        int r = SSL_connect(c.session);
        if (r == 1) return HttpFailure::NoFailure;
        int e = SSL_get_error(c.session, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(c.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return HttpFailure::TimedOut;
            continue;
        }
        // The verify result stays X509_V_OK when the handshake broke for another cause, such as a
        // reset, and that separates the two failures.
        return SSL_get_verify_result(c.session) != X509_V_OK ? HttpFailure::CertificateRejected
                                                             : HttpFailure::TransportError;
    }
}

std::string RequestText(const ServiceAddress& address, const std::string& content_type,
                        const HttpHeaders& headers, size_t size) {
    std::string host =
        address.port == 443 ? address.host : address.host + ":" + std::to_string(address.port);
    std::string out = "POST " + address.path + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: " + kUserAgent + "\r\nContent-Type: " + content_type +
                      "\r\nAccept: application/json\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    // The length is that of the body, which the caller appends after this blank line.
    out += "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n";
    return out;
}

HttpFailure WriteAll(Connection& c, const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        ERR_clear_error();
        // A request of 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB. When OpenSSL asks for a
        // wait, data and size stay unchanged, so the retry passes the same pointer and length, as
        // SSL_write requires.
        int piece = static_cast<int>(std::min(size, kWritePiece));
        int r = SSL_write(c.session, data, piece);
        if (r > 0) {
            data += r;
            size -= static_cast<size_t>(r);
            continue;
        }
        int e = SSL_get_error(c.session, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(c.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return HttpFailure::TimedOut;
            continue;
        }
        return HttpFailure::TransportError;
    }
    return HttpFailure::NoFailure;
}

}  // namespace

// Each phase gets its own deadline, counted from its start and capped by the total. With the
// default limits, a handshake done at 6 s and a request sent by 14 s would allow reading until 34
// s, but the total stops it at 30 s. Failures come back in the reply, not as exceptions of its
// own.
HttpReply PostOverHttpsPosix(const std::string& address_text, const uint8_t* data, size_t size,
                             const std::string& content_type, const HttpHeaders& headers,
                             const HttpLimits& limits) {
    ServiceAddress address;
    if (size >= (1ull << 31) || !ParseServiceAddress(address_text, address))
        return Failed(HttpFailure::InvalidRequest);
    // Declared before the connection and so destroyed after it, which keeps SIGPIPE blocked until
    // the socket is closed.
    PipeSignalHold hold;
    Connection c;
    auto total_deadline = Clock::now() + std::chrono::milliseconds(limits.total_ms);
    // For "[::1]" the name becomes "::1" for resolving and for the certificate check, while the
    // Host header keeps the brackets. The host must not be empty here.
    bool literal = address.host.front() == '[';
    std::string name = literal ? address.host.substr(1, address.host.size() - 2) : address.host;
    auto connect_deadline =
        std::min(Clock::now() + std::chrono::milliseconds(limits.connect_ms), total_deadline);
    if (HttpFailure f = Connect(c, name, address.port, connect_deadline);
        f != HttpFailure::NoFailure)
        return Failed(f);
    if (!SetUpTls(c, address, name, literal)) return Failed(HttpFailure::TransportError);
    if (HttpFailure f = Handshake(c, connect_deadline); f != HttpFailure::NoFailure)
        return Failed(f);

    std::string request = RequestText(address, content_type, headers, size);
    if (size) request.append(reinterpret_cast<const char*>(data), size);
    auto send_deadline =
        std::min(Clock::now() + std::chrono::milliseconds(limits.send_ms), total_deadline);
    if (HttpFailure f = WriteAll(c, request.data(), request.size(), send_deadline);
        f != HttpFailure::NoFailure)
        return Failed(f);

    auto receive_deadline =
        std::min(Clock::now() + std::chrono::milliseconds(limits.receive_ms), total_deadline);
    std::string raw;
    char buffer[kReadPiece];
    while (true) {
        ERR_clear_error();
        int r = SSL_read(c.session, buffer, sizeof buffer);
        if (r > 0) {
            // The extra 16384 bytes leave room for the status line and headers; the exact body
            // limit is applied after the final parse.
            if (raw.size() + static_cast<size_t>(r) > limits.max_body_bytes + kReadPiece)
                return Failed(HttpFailure::TransportError);
            raw.append(buffer, static_cast<size_t>(r));
            HttpReply scratch;
            bool framed = false;
            // All bytes so far are parsed again after each read, into a scratch reply. The loop
            // can stop here without waiting for the server to close the connection.
            if (ParseHttpResponse(raw, scratch, &framed) && framed) break;
            continue;
        }
        int e = SSL_get_error(c.session, r);
        if (e == SSL_ERROR_ZERO_RETURN) break;
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (!WaitFor(c.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, receive_deadline))
                return Failed(HttpFailure::TimedOut);
            continue;
        }
        return Failed(HttpFailure::TransportError);
    }
    HttpReply reply;
    // This parse passes no framed flag, so a reply ended by the connection closing can be accepted
    // too. The status code is not tested here; callers must look at it themselves.
    if (!ParseHttpResponse(raw, reply) || reply.body.size() > limits.max_body_bytes)
        return Failed(HttpFailure::TransportError);
    return reply;
}

HttpReply PostJsonOverHttps(const std::string& address, const std::string& body,
                            const HttpLimits& limits) {
    return PostOverHttpsPosix(address, reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                              "application/json", {}, limits);
}

HttpReply PostBinaryOverHttps(const std::string& address, const uint8_t* data, size_t size,
                              const HttpHeaders& headers, const HttpLimits& limits) {
    return PostOverHttpsPosix(address, data, size, "application/octet-stream", headers, limits);
}

}  // namespace mb
