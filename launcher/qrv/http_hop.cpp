// One request hop through a child curl process: its command line, the POST body file, the
// response head and status marker on curl's standard error, the body on its standard output,
// time and size limits, cancellation and the hop's result.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "launcher/qrv/http_internal.h"

extern char** environ;

namespace qrv::http {

namespace {

constexpr size_t kBuffer = 65536;
constexpr const char* kUnreachable =
    "Could not reach the server. Check your internet connection and try again.";
constexpr const char* kInterrupted = "The download was interrupted.";
constexpr const char* kInvalid = "The server sent an invalid response.";
constexpr const char* kTooLarge = "The server sent more data than expected.";
constexpr const char* kTooLong = "The server took too long to answer.";

// Owns the curl process and the read ends of its pipes. Any early return from FetchHop therefore
// closes the pipes, kills curl and reaps it, leaving no zombie.
struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    // Set once waitpid has collected the process, because its pid may then be reused and must not
    // be killed.
    bool reaped = false;
    ~Child() {
        if (out_fd >= 0) close(out_fd);
        if (err_fd >= 0) close(err_fd);
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

struct ResponseHead {
    int32_t status = 0;
    bool complete = false;
    bool has_transfer_encoding = false;
    // Every Content-Length value is kept, not just the first, so that ContentLength can notice
    // when they disagree.
    std::vector<std::string> content_lengths;
    std::string location;
    std::string retry_after;
    bool has_location = false, has_retry_after = false;
};

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Parses the whole text gathered so far and is called again as more arrives. A last line without
// its line feed is left for the next call.
ResponseHead ParseHead(const std::string& text) {
    ResponseHead head;
    size_t pos = 0;
    while (true) {
        const size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) break;
        std::string line = text.substr(pos, lf - pos);
        pos = lf + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("HTTP/")) {
            // A new status line discards the head before it, so after "100 Continue" and then "200
            // OK" the result describes the 200 response.
            head = ResponseHead();
            const size_t blank = line.find(' ');
            head.status = blank == std::string::npos
                              ? 0
                              : int32_t(std::strtol(line.c_str() + blank, nullptr, 10));
            continue;
        }
        // Skips text before the first status line, such as curl's own messages, and anything after
        // the blank line until another status line starts.
        if (head.status == 0 || head.complete) continue;
        if (line.empty()) {
            head.complete = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = TrimBlanks(line.substr(colon + 1));
        // The first Location wins; later ones are ignored, as with Retry-After.
        if (name == "location" && !head.has_location) {
            head.location = value;
            head.has_location = true;
        } else if (name == "retry-after" && !head.has_retry_after) {
            head.retry_after = value;
            head.has_retry_after = true;
        } else if (name == "content-length") {
            head.content_lengths.push_back(value);
        } else if (name == "transfer-encoding") {
            head.has_transfer_encoding = true;
        }
    }
    return head;
}

// The announced length when every element of every Content-Length value is the same number.
bool ContentLength(const std::vector<std::string>& values, int64_t& out) {
    bool first = true;
    for (const std::string& value : values) {
        size_t pos = 0;
        while (true) {
            const size_t comma = value.find(',', pos);
            const std::string element = TrimBlanks(
                value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            // Nineteen digits can still exceed the int64_t maximum, which the ERANGE test below
            // catches. "42, 42" yields 42, while "42, 43" or an empty element is refused.
            if (element.empty() || element.size() > 19) return false;
            for (char c : element)
                if (c < '0' || c > '9') return false;
            errno = 0;
            const long long n = std::strtoll(element.c_str(), nullptr, 10);
            if (errno == ERANGE) return false;
            if (!first && n != out) return false;
            out = n;
            first = false;
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    // False when there was no value at all, so out is meaningful only on true.
    return !first;
}

// curl's status marker: the last line that begins with this hop's own token. The token is new
// for every hop, so no header line a server sends can pose as the marker.
int32_t MarkerStatus(const std::string& text, const std::string& token) {
    // Stays 0 when no marker was found. Each match overwrites the one before, which is how the
    // last marker wins.
    int32_t status = 0;
    size_t pos = 0;
    const std::string prefix = token + " ";
    while (pos <= text.size()) {
        if (text.compare(pos, prefix.size(), prefix) == 0)
            status = int32_t(std::strtol(text.c_str() + pos + prefix.size(), nullptr, 10));
        const size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    return status;
}

std::string NewToken() {
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string token = "CFBHTTP-";
    // Sixteen hex digits of four random bits each give 64 bits.
    for (int i = 0; i < 16; ++i) token += kHex[device() & 15];
    return token;
}

// Starts curl with standard input from /dev/null, its output and error on two pipes and the POST
// body, if there is one, on descriptor 3. On success the read ends pass to child, whose destructor
// closes them.
bool SpawnCurl(const std::vector<std::string>& args, Child& child, int body_fd) {
    int handed = body_fd;
    int duplicate = -1;
    // The child receives the body through dup2 onto 3, which also clears close-on-exec. A plain
    // dup2 of 3 onto itself would leave that flag set and curl would lose the body, so the
    // descriptor is first copied to 4 or higher.
    if (body_fd == 3) {
        duplicate = fcntl(body_fd, F_DUPFD_CLOEXEC, 4);
        if (duplicate < 0) return false;
        handed = duplicate;
    }
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    bool ok = pipe(out) == 0;
    if (ok && pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        ok = false;
    }
    pid_t pid = -1;
    if (ok) {
        fcntl(out[0], F_SETFD, FD_CLOEXEC);
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        posix_spawn_file_actions_addclose(&actions, err[1]);
        if (handed >= 0) posix_spawn_file_actions_adddup2(&actions, handed, 3);
        std::vector<char*> argv;
        // The pointers refer to strings in args, which stay alive for the whole spawn call.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ok = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write ends; otherwise the pipes would not reach end of file
        // when curl exits and the read loop would run on until a deadline.
        close(out[1]);
        close(err[1]);
        if (ok) {
            child.pid = pid;
            child.out_fd = out[0];
            child.err_fd = err[0];
        } else {
            close(out[0]);
            close(err[0]);
        }
    }
    if (body_fd >= 0) close(body_fd);
    if (duplicate >= 0) close(duplicate);
    return ok;
}

int64_t Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// Rounds up to whole seconds: 1 gives 1, 1500 gives 2 and 15000 gives 15. Rounding down would turn
// a short limit into 0, which curl's --max-time takes as no limit.
int64_t CurlSeconds(int64_t ms) {
    return ms < 1 ? 0 : (ms + 999) / 1000;
}

// Besides building the message, decides whether the status is worth another attempt: 503 or 429
// is, 404 is not.
std::string StatusError(HttpReport& report) {
    const int s = report.status;
    report.retryable = s == 500 || s == 502 || s == 503 || s == 504 || s == 408 || s == 429;
    return "The server answered " + std::to_string(s) + ".";
}

// Runs curl for one URL and ends in one of three ways: Redirect with the raw Location for the
// caller to resolve, Done after a complete 200 body, or Failed with error set. The head arrives on
// standard error and the body on standard output, in no fixed order between the two, so body bytes
// wait in body_data until the head has been accepted. Limits and cancellation are checked on each
// round of the loop.
Hop FetchHop(const std::string& url, const ParsedUrl& parsed, bool same_origin,
             Clock::time_point start, const HttpOptions& o, const PostBody* body, const Sink& sink,
             Task* task, HttpReport& report, std::string& error, std::string& location) {
    // report.bytes is not cleared here, yet the length check at the end compares it with this
    // hop's body, so it must be 0 on entry. Redirect hops add nothing to it.
    report.host = parsed.host;
    report.status = 0;
    report.expected = -1;
    report.error = 0;
    auto fail = [&](const char* text) {
        error = text;
        return Hop::Failed;
    };

    const std::string token = NewToken();
    // The option -q must come first to make curl skip the user's configuration file. Without -L
    // curl does not follow redirects, which leaves them to the caller, and --proto holds it to the
    // URL's scheme. A proxy's CONNECT headers are suppressed so that they are not parsed as the
    // server's head.
    std::vector<std::string> args = {"curl",
                                     "-q",
                                     "-sS",
                                     "-N",
                                     "--proto",
                                     parsed.scheme == "https" ? "=https" : "=http",
                                     "--connect-timeout",
                                     std::to_string(CurlSeconds(o.connect_timeout_ms)),
                                     "--speed-limit",
                                     "1",
                                     "--speed-time",
                                     std::to_string(CurlSeconds(o.stall_timeout_ms)),
                                     "-A",
                                     o.user_agent,
                                     "--suppress-connect-headers",
                                     "-D",
                                     "/dev/stderr",
                                     "-w",
                                     "%{stderr}" + token + " %{http_code}\\n"};
    if (o.total_timeout_ms > 0) {
        // What is left of the total, counted from start rather than from this hop: 1800000 ms less
        // 12300 spent leaves 1787700, passed as 1788 seconds. The floor of 1 keeps a used-up
        // budget from becoming "no limit".
        int64_t r = int64_t(o.total_timeout_ms) - Ms(Clock::now() - start);
        if (r < 2) r = 1;
        args.push_back("--max-time");
        args.push_back(std::to_string(CurlSeconds(r)));
    }
    // The caller's headers may carry credentials, so a hop to another origin goes without them.
    if (same_origin)
        for (const HttpHeader& h : o.headers) {
            args.push_back("-H");
            args.push_back(h.name + ": " + h.value);
        }
    int body_fd = -1;
    if (body) {
        // An anonymous memory file keeps the body off the disk and out of the argument list.
        body_fd = memfd_create("qrv-post", MFD_CLOEXEC);
        bool ok = body_fd >= 0;
        size_t written = 0;
        while (ok && written < body->body.size()) {
            const ssize_t n =
                write(body_fd, body->body.data() + written, body->body.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                written += size_t(n);
        }
        if (ok && lseek(body_fd, 0, SEEK_SET) != 0) ok = false;
        if (!ok) {
            report.error = errno;
            if (body_fd >= 0) close(body_fd);
            return fail("The request could not be prepared.");
        }
        // The empty "Expect:" stops curl from announcing larger bodies with "Expect: 100-continue"
        // and waiting for the server's go-ahead.
        args.insert(args.end(), {"--data-binary", "@/dev/fd/3", "-H",
                                 "Content-Type: " + body->content_type, "-H", "Expect:"});
    }
    // Ends the options, so the URL cannot be read as one.
    args.push_back("--");
    args.push_back(url);

    Child child;
    if (!SpawnCurl(args, child, body_fd))
        return fail("curl is needed to download. Install it with your package manager.");

    const bool has_total = o.total_timeout_ms >= 1;
    const Clock::time_point total_deadline = start + std::chrono::milliseconds(o.total_timeout_ms);
    // The first wait covers connecting and the first byte, 45 seconds with the default options.
    // After that each read of body data allows another stall_timeout_ms; header bytes do not
    // extend it.
    Clock::time_point data_deadline =
        Clock::now() +
        std::chrono::milliseconds(int64_t(o.connect_timeout_ms) + o.stall_timeout_ms);
    std::vector<char> buffer(kBuffer);
    std::string body_data, err_text;
    bool body_phase = false, got_data = false;
    // Runs until both pipes have reached end of file. A closed pipe has descriptor -1, which poll
    // ignores.
    while (child.out_fd >= 0 || child.err_fd >= 0) {
        pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
        // Waking every 100 ms lets cancellation and the deadlines take effect even when curl is
        // silent.
        const int ready = poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR) {
            report.error = errno;
            report.retryable = true;
            return fail(got_data ? kInterrupted : kUnreachable);
        }
        const Clock::time_point now = Clock::now();
        if (task && task->cancelled()) {
            report.cancelled = true;
            return fail("Cancelled.");
        }
        if ((has_total && now >= total_deadline) || now >= data_deadline) {
            report.timed_out = true;
            report.retryable = true;
            return fail(kTooLong);
        }
        if (ready > 0) {
            // POLLHUP is included because a pipe whose writer has gone may report that alone; the
            // read then returns 0 and the descriptor is closed.
            if (child.out_fd >= 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
                const ssize_t n = read(child.out_fd, buffer.data(), buffer.size());
                if (n > 0) {
                    body_data.append(buffer.data(), size_t(n));
                    data_deadline = now + std::chrono::milliseconds(o.stall_timeout_ms);
                    got_data = true;
                } else if (n == 0 || errno != EINTR) {
                    close(child.out_fd);
                    child.out_fd = -1;
                }
            }
            if (child.err_fd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
                const ssize_t n = read(child.err_fd, buffer.data(), buffer.size());
                if (n > 0) {
                    if (err_text.size() <= 65535) err_text.append(buffer.data(), size_t(n));
                    if (!body_phase) {
                        const ResponseHead head = ParseHead(err_text);
                        // Statuses below 200 are interim, so the loop keeps reading for the final
                        // head.
                        if (head.complete && head.status >= 200) {
                            report.status = head.status;
                            const int s = head.status;
                            // Returning here drops the redirect's own body, since the Child
                            // destructor stops curl. One of these statuses without a Location is
                            // treated as an ordinary status error.
                            if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
                                !head.location.empty()) {
                                location = head.location;
                                return Hop::Redirect;
                            }
                            if (s == 200) {
                                int64_t length = -1;
                                // A length given together with Transfer-Encoding, or lengths that
                                // contradict each other, leave the end of the body ambiguous, so
                                // the response is refused.
                                if (!head.content_lengths.empty() &&
                                    (head.has_transfer_encoding ||
                                     !ContentLength(head.content_lengths, length))) {
                                    report.expected = -1;
                                    return fail(kInvalid);
                                }
                                report.expected = head.content_lengths.empty() ? -1 : length;
                                // An announced size over the limit fails before the sink has
                                // received a byte.
                                if (o.max_bytes > 0 && report.expected > o.max_bytes)
                                    return fail(kTooLarge);
                                body_phase = true;
                            } else {
                                error = StatusError(report);
                                const std::string& ra = head.retry_after;
                                // Accepts plain seconds of up to nine digits, so "120" gives
                                // 120000 ms. The date form of Retry-After leaves -1.
                                bool digits = !ra.empty() && ra.size() <= 9;
                                for (char c : ra) digits = digits && c >= '0' && c <= '9';
                                report.retry_after_ms =
                                    digits ? std::strtoll(ra.c_str(), nullptr, 10) * 1000 : -1;
                                return Hop::Failed;
                            }
                        }
                    }
                } else if (n == 0 || errno != EINTR) {
                    close(child.err_fd);
                    child.err_fd = -1;
                }
            }
        }
        if (body_phase && !body_data.empty()) {
            // Tested before the sink is called, because the announced length may be absent and the
            // data that breaks the limit must not be written.
            if (o.max_bytes > 0 && report.bytes + int64_t(body_data.size()) > o.max_bytes)
                return fail(kTooLarge);
            if (!sink(body_data.data(), body_data.size()))
                return fail("The download could not be saved.");
            report.bytes += int64_t(body_data.size());
            if (task)
                task->SetProgress(report.bytes,
                                  o.expected_bytes >= 1 ? o.expected_bytes : report.expected);
            body_data.clear();
        } else if (!body_phase && body_data.size() > kBuffer) {
            // Body bytes held back while no head has been accepted may not grow past the buffer
            // size.
            return fail(kInvalid);
        }
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    child.reaped = true;
    report.status = MarkerStatus(err_text, token);
    // A curl ended by a signal has no exit code; -1 sends it to the default case, with
    // report.error at 0.
    const int code = waited == child.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    report.error = code > 0 ? code : 0;
    switch (code) {
        case 0:
            if (body_phase) {
                // Without an announced length curl's exit code 0 is the only sign of completeness.
                // With one, the count must match: 800 of 1000 bytes is an interruption that may be
                // retried.
                if (report.expected < 0 || report.expected == report.bytes) return Hop::Done;
                report.interrupted = report.retryable = true;
                return fail(kInterrupted);
            }
            // A 200 in the marker without an accepted head means that the response could not be
            // understood.
            if (report.status == 200) return fail(kInvalid);
            error = StatusError(report);
            return Hop::Failed;
        // An unsupported protocol, a malformed URL and TLS or certificate failures would most
        // likely recur, so retryable is not set.
        case 1:
        case 3:
        case 35:
        case 51:
        case 58:
        case 60:
        case 77:
            return fail(kUnreachable);
        case 8:
            return fail(kInvalid);
        // The connection broke during the exchange: a partial body, an empty reply or a send or
        // receive error.
        case 18:
        case 52:
        case 55:
        case 56:
            report.interrupted = report.retryable = true;
            return fail(got_data ? kInterrupted : kUnreachable);
        case 28:
            report.timed_out = report.retryable = true;
            return fail(kTooLong);
        // Takes the remaining codes, among them 6 and 7 for a failed name lookup or connection,
        // which may pass and so allow a retry.
        default:
            report.retryable = true;
            return fail(got_data ? kInterrupted : kUnreachable);
    }
}

}  // namespace qrv::http
