// The HTTP client against a local HTTPS server with a test CA: requests, redirects, retries,
// limits, cancellation and downloads to a file.
#include "launcher/qrv/http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "launcher_world.h"
#include "tls_server.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
}

class Http : public ::testing::Test {
   protected:
    void SetUp() override {
        // This runs on the server's thread, so the routes and counters are guarded by the mutex.
        // The count is per target and starts at 1, which lets a route answer its first request
        // differently from later ones. The lock is held while a route runs, so a route must not
        // call Route itself.
        server = std::make_unique<TlsServer>([this](const HttpRequest& r) {
            std::lock_guard<std::mutex> lock(mutex);
            const int n = ++hits[r.target];
            auto it = routes.find(r.target);
            if (it == routes.end()) return TlsServer::Reply(404, "missing");
            return it->second(r, n);
        });
        // The curl program takes its trusted certificates from this variable; without it the test
        // CA would be unknown and the requests would fail.
        setenv("CURL_CA_BUNDLE", server->ca_file().c_str(), 1);
        options.log = [this](const std::string& line) { log.push_back(line); };
        // The options hold the address of the report, so copies of the options fill the same
        // report.
        options.report = &report;
        options.retry_delay_ms = 1000;
        // Delays are recorded instead of waited for, so the retry tests run at once and can
        // compare the exact times.
        qrv::SetRetryWaitForTesting([this](int64_t ms) { waits.push_back(ms); });
    }
    void TearDown() override {
        // The server's thread reads the routes: it stops before they go.
        server.reset();
        // The hook captures the fixture and has to be taken out before the fixture is destroyed.
        qrv::SetRetryWaitForTesting(nullptr);
        unsetenv("CURL_CA_BUNDLE");
    }
    void Route(const std::string& target, std::function<HttpAnswer(const HttpRequest&, int)> fn) {
        std::lock_guard<std::mutex> lock(mutex);
        routes[target] = std::move(fn);
    }
    void Static(const std::string& target, HttpAnswer answer) {
        // The answer is captured by value, because the route outlives this call.
        Route(target, [answer](const HttpRequest&, int) { return answer; });
    }
    std::string Local(const std::string& path) {
        return "https://localhost:" + std::to_string(server->port()) + path;
    }

    LauncherWorld world;
    // Declared before the routes, the server would be destroyed after them if it were left to the
    // destructor, which is why TearDown stops it explicitly.
    std::unique_ptr<TlsServer> server;
    std::mutex mutex;
    std::map<std::string, std::function<HttpAnswer(const HttpRequest&, int)>> routes;
    std::map<std::string, int> hits;
    qrv::HttpOptions options;
    qrv::HttpReport report;
    std::vector<std::string> log;
    std::vector<int64_t> waits;
};

TEST_F(Http, GetDeliversTheBodyAndLogsTheResult) {
    Static("/hello", TlsServer::Reply(200, "0123456789"));
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/hello"), body, nullptr, options), "");
    EXPECT_EQ(body, "0123456789");
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.bytes, 10);
    EXPECT_EQ(report.expected, 10);
    ASSERT_EQ(log.size(), 1u);
    // Only the beginning of the line is compared, since the elapsed time at its end differs
    // between runs.
    EXPECT_EQ(log[0].rfind("http request: done host=127.0.0.1 status=200 error=0 bytes=10/10 "
                           "redirects=0 elapsed_ms=",
                           0),
              0u)
        << log[0];
    const std::string head = server->requests().at(0).head;
    EXPECT_NE(head.find("User-Agent: QRV-Launcher/1.1"), std::string::npos);
}

TEST_F(Http, HeadersGoOnlyToTheFirstOrigin) {
    const std::string back = server->Url("/end");
    Static("/start", TlsServer::Reply(302, "", "Location: " + Local("/other") + "\r\n"));
    Static("/other", TlsServer::Reply(302, "", "Location: " + back + "\r\n"));
    Static("/end", TlsServer::Reply(200, "done"));
    options.headers = {{"X-Token", "secret"}};
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/start"), body, nullptr, options), "");
    EXPECT_EQ(body, "done");
    EXPECT_EQ(report.redirects, 2);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].head.find("X-Token: secret"), std::string::npos);
    EXPECT_EQ(requests[1].head.find("X-Token"), std::string::npos);
    EXPECT_NE(requests[2].head.find("X-Token: secret"), std::string::npos);
    EXPECT_EQ(log.size(), 3u);  // two redirects, one done
}

TEST_F(Http, RedirectRules) {
    Static("/loop-a", TlsServer::Reply(302, "", "Location: /loop-b\r\n"));
    // The fragment does not make the address new: /loop-a#again is the same request as /loop-a, so
    // the loop is noticed there and not at the redirect limit.
    Static("/loop-b", TlsServer::Reply(302, "", "Location: /loop-a#again\r\n"));
    Static("/insecure", TlsServer::Reply(301, "", "Location: http://127.0.0.1/x\r\n"));
    Static("/no-location", TlsServer::Reply(302, ""));
    // chain0 to chain5 each redirect once, six redirects in all before chain6 answers. A limit of
    // 6 therefore succeeds and a limit of 5 fails.
    for (int i = 0; i < 6; ++i)
        Static("/chain" + std::to_string(i),
               TlsServer::Reply(307, "", "Location: /chain" + std::to_string(i + 1) + "\r\n"));
    Static("/chain6", TlsServer::Reply(200, "end"));
    struct Case {
        const char* path;
        int max_redirects;
        const char* error;
        const char* reason;
    } cases[] = {
        {"/loop-a", 5, "The server redirected in a loop.", "policy"},
        {"/insecure", 5, "The server redirected to an insecure address.", "policy"},
        {"/no-location", 5, "The server answered 302.", "http"},
        {"/chain0", 6, "", ""},
        {"/chain0", 5, "The server redirected too many times.", "policy"},
    };
    for (const Case& c : cases) {
        options.max_redirects = c.max_redirects;
        std::string body;
        EXPECT_EQ(qrv::HttpGet(server->Url(c.path), body, nullptr, options), c.error) << c.path;
        // The report is filled anew by each request: the successful chain leaves an empty reason,
        // although the cases before it set one.
        EXPECT_EQ(report.reason, c.reason) << c.path;
    }
}

TEST_F(Http, AddressFilterSeesEveryHop) {
    Static("/a", TlsServer::Reply(302, "", "Location: /forbidden\r\n"));
    std::vector<std::string> seen;
    options.allow = [&](const std::string& url) {
        seen.push_back(url);
        return url.find("forbidden") == std::string::npos;
    };
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/a"), body, nullptr, options),
              "The download address is not allowed.");
    // Two calls mean that the filter saw the first address and the redirect target, and that a
    // refusal is not retried. The target arrives as a complete address, although the Location held
    // just a path.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], server->Url("/forbidden"));
}

TEST_F(Http, RetriesAServerErrorWithTheDelayAndLogsIt) {
    Route("/flaky", [](const HttpRequest&, int n) {
        return n == 1 ? TlsServer::Reply(503, "busy") : TlsServer::Reply(200, "ok");
    });
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/flaky"), body, nullptr, options), "");
    EXPECT_EQ(body, "ok");
    EXPECT_EQ(report.attempts, 2);
    // One line each for the failed attempt, the announced retry and the final success, in that
    // order.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("failed"), std::string::npos);
    EXPECT_NE(log[0].find("reason=http"), std::string::npos);
    EXPECT_EQ(log[1], "http request: retry attempt=2 delay_ms=1000 after=http");
    EXPECT_NE(log[2].find("done"), std::string::npos);
    EXPECT_EQ(waits, std::vector<int64_t>{1000});
}

TEST_F(Http, RetryAfterDecidesTheDelayOrPreventsTheRetry) {
    Route("/soon", [](const HttpRequest&, int n) {
        return n == 1 ? TlsServer::Reply(503, "", "Retry-After: 5\r\n")
                      : TlsServer::Reply(200, "ok");
    });
    Static("/later", TlsServer::Reply(429, "", "Retry-After: 60\r\n"));
    Static("/date", TlsServer::Reply(503, "", "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"));
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/soon"), body, nullptr, options), "");
    // The server's 5 seconds replace the configured delay of 1000 ms.
    EXPECT_EQ(waits, std::vector<int64_t>{5000});
    EXPECT_EQ(qrv::HttpGet(server->Url("/later"), body, nullptr, options),
              "The server answered 429.");
    // A minute is too long to wait, so no retry is made; the wish is kept in the report for the
    // caller.
    EXPECT_EQ(report.retry_after_ms, 60000);
    EXPECT_EQ(report.attempts, 1);
    // The 5000 from the first request is still recorded and would upset the comparison below.
    waits.clear();
    EXPECT_EQ(qrv::HttpGet(server->Url("/date"), body, nullptr, options),
              "The server answered 503.");
    // The date form of Retry-After does not set the delay, so the configured one applies: 1000 ms,
    // then doubled to 2000.
    EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000}));  // three attempts, doubling delays
    EXPECT_EQ(report.attempts, 3);
}

TEST_F(Http, NonRetryableStatusAndNoRetriesWanted) {
    Static("/empty", TlsServer::Reply(204, ""));
    Static("/down", TlsServer::Reply(500, ""));
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/empty"), body, nullptr, options),
              "The server answered 204.");
    EXPECT_EQ(report.attempts, 1);
    options.retries = 0;
    EXPECT_EQ(qrv::HttpGet(server->Url("/down"), body, nullptr, options),
              "The server answered 500.");
    // Retries are counted on top of the first attempt: with 0 of them a 500 still costs exactly
    // one request.
    EXPECT_EQ(report.attempts, 1);
    EXPECT_TRUE(waits.empty());
}

TEST_F(Http, SizeLimitsAndBadLengths) {
    Static("/big", TlsServer::Reply(200, std::string(100, 'x')));
    // This answer gives no Content-Length, so the client cannot know the size in advance and has
    // to notice the limit while the data arrives.
    HttpAnswer unsized;
    unsized.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(100, 'x');
    Static("/unsized", unsized);
    HttpAnswer twice;
    twice.bytes =
        "HTTP/1.1 200 OK\r\nContent-Length: 10, 11\r\nConnection: close\r\n\r\n0123456789";
    Static("/twice", twice);
    HttpAnswer same;
    same.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10, 10\r\nConnection: close\r\n\r\n0123456789";
    Static("/same", same);
    std::string body;
    options.max_bytes = 50;
    EXPECT_EQ(qrv::HttpGet(server->Url("/big"), body, nullptr, options),
              "The server sent more data than expected.");
    // The announced length of 100 is already over the limit of 50, so the request ends before a
    // single byte is delivered.
    EXPECT_EQ(report.bytes, 0);
    EXPECT_EQ(report.reason, "too_large");
    EXPECT_EQ(qrv::HttpGet(server->Url("/unsized"), body, nullptr, options),
              "The server sent more data than expected.");
    options.max_bytes = 1000;
    // Two lengths that disagree make the end of the body uncertain, so the answer is refused. The
    // same length given twice is unambiguous and accepted.
    EXPECT_EQ(qrv::HttpGet(server->Url("/twice"), body, nullptr, options),
              "The server sent an invalid response.");
    EXPECT_EQ(qrv::HttpGet(server->Url("/same"), body, nullptr, options), "");
    EXPECT_EQ(body, "0123456789");
}

TEST_F(Http, ShortBodyIsInterruptedAndRetried) {
    Route("/short", [](const HttpRequest&, int n) {
        HttpAnswer a = TlsServer::Reply(200, "0123456789");
        // The first answer loses its last byte while its header still promises ten, so the body
        // ends early.
        if (n == 1) a.bytes.resize(a.bytes.size() - 1);
        return a;
    });
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/short"), body, nullptr, options), "");
    EXPECT_EQ(body, "0123456789");  // the reset threw away the first attempt's nine bytes
    EXPECT_EQ(report.attempts, 2);
    EXPECT_NE(log[0].find("reason=interrupted"), std::string::npos) << log[0];
}

TEST_F(Http, AStalledServerTimesOutAndCancelEndsTheWait) {
    HttpAnswer stall = TlsServer::Reply(200, "0123456789");
    // The split lies ten bytes before the end, so the headers go out at once and the whole body is
    // held back for 1500 ms, well beyond the stall limit of 300.
    stall.split = stall.bytes.size() - 10;
    stall.hold_ms = 1500;
    Static("/stall", stall);
    options.stall_timeout_ms = 300;
    options.retries = 0;
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/stall"), body, nullptr, options),
              "The server took too long to answer.");
    EXPECT_TRUE(report.timed_out);
    EXPECT_TRUE(report.retryable);
    EXPECT_EQ(report.reason, "timeout");
    // With a limit of 30 seconds the timeout cannot be what ends the second request; that leaves
    // the cancellation, sent after 300 ms.
    options.stall_timeout_ms = 30000;
    qrv::Task task;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        task.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qrv::HttpGet(server->Url("/stall"), body, &task, options), "Cancelled.");
    // The thread refers to the local task, so it has to finish before the test returns.
    canceller.join();
    // The bound is generous for slow machines but far below the 30 second limit, so it shows that
    // the wait was broken off.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(report.reason, "cancelled");
}

TEST_F(Http, TheStatusComesFromCurlsMarkerNotFromAHeader) {
    HttpAnswer spoof;
    // The header imitates the marker from which the client reads the status. Were it taken for the
    // real one, the report would show 503 instead of 200.
    spoof.bytes =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Note: CFBHTTP 503\r\nConnection: "
        "close\r\n\r\nok";
    Static("/spoof", spoof);
    std::string body;
    EXPECT_EQ(qrv::HttpGet(server->Url("/spoof"), body, nullptr, options), "");
    EXPECT_EQ(report.status, 200);
}

TEST_F(Http, PostSendsTheBodyAndFollowsNoRedirect) {
    Static("/post", TlsServer::Reply(200, "stored"));
    Static("/moved", TlsServer::Reply(302, "", "Location: /post\r\n"));
    std::string answer;
    EXPECT_EQ(qrv::HttpPost(server->Url("/post"), "{\"a\":1}", "application/json", answer, nullptr,
                            options),
              "");
    EXPECT_EQ(answer, "stored");
    const HttpRequest sent = server->requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "{\"a\":1}");
    EXPECT_NE(sent.head.find("Content-Type: application/json"), std::string::npos);
    // A post behaves as if its redirect limit were 0, so the first 302 already counts as too many
    // and the body is not sent on to another address.
    EXPECT_EQ(qrv::HttpPost(server->Url("/moved"), "x", "text/plain", answer, nullptr, options),
              "The server redirected too many times.");
    // The answer still held "stored" from the first post; a failed request clears it.
    EXPECT_EQ(answer, "");
    EXPECT_EQ(qrv::HttpPost(server->Url("/post"), "x", "", answer, nullptr, options),
              "The request is not valid.");
}

TEST_F(Http, RefusalsBeforeAnyChild) {
    std::string body;
    qrv::HttpOptions bad = options;
    // A line break in the value would end the header and start another one, so the whole request
    // is refused.
    bad.user_agent = "agent\nX: y";
    EXPECT_EQ(qrv::HttpGet(server->Url("/"), body, nullptr, bad),
              "The request headers are not valid.");
    bad = options;
    bad.headers = {{"Bad Name", "v"}};
    EXPECT_EQ(qrv::HttpGet(server->Url("/"), body, nullptr, bad),
              "The request headers are not valid.");
    bad = options;
    bad.retries = -1;
    EXPECT_EQ(qrv::HttpGet(server->Url("/"), body, nullptr, bad),
              "The download limits are not valid.");
    EXPECT_EQ(report.reason, "policy");
    EXPECT_EQ(qrv::HttpGet("ftp://127.0.0.1/", body, nullptr, options), "Not a valid web address.");
    // None of the refused requests reached the server, so the checks come before the connection
    // and not after it.
    EXPECT_TRUE(server->requests().empty());
    // The value is copied into a string, because the pointer from getenv may no longer be valid
    // after setenv.
    const std::string path = std::getenv("PATH");
    // No programs can be found on this path, so curl counts as not installed.
    setenv("PATH", (world.root / "empty").c_str(), 1);
    EXPECT_EQ(qrv::HttpGet(server->Url("/"), body, nullptr, options),
              "curl is needed to download. Install it with your package manager.");
    setenv("PATH", path.c_str(), 1);
}

class Download : public Http {
   protected:
    fs::path dest() { return world.root / "package.bin"; }
    // Downloads put their partial file and their lock beside the destination, so looking through
    // this one folder is enough to see whether they were cleaned up.
    bool Leftovers() {
        for (const auto& e : fs::directory_iterator(world.root)) {
            const std::string n = e.path().filename().string();
            if (n.ends_with(".part") || n.ends_with(".download-lock")) return true;
        }
        return false;
    }
};

TEST_F(Download, ReplacesTheDestinationOnlyWhenComplete) {
    std::ofstream(dest()) << "old";
    Static("/pkg", TlsServer::Reply(200, "new contents"));
    Static("/gone", TlsServer::Reply(404, ""));
    qrv::Task task;
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/gone"), dest().string(), options),
              "The server answered 404.");
    // The error page must not touch the destination: data goes to a separate partial file, which
    // takes the old file's place after success.
    EXPECT_EQ(Read(dest()), "old");
    EXPECT_FALSE(Leftovers());
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), dest().string(), options), "");
    EXPECT_EQ(Read(dest()), "new contents");
    EXPECT_FALSE(Leftovers());
}

TEST_F(Download, VerifyRefusalKeepsTheOldFile) {
    std::ofstream(dest()) << "old";
    Static("/pkg", TlsServer::Reply(200, "tampered"));
    // The check receives the path of the partial file, and a text that is not empty refuses the
    // download. It refuses only a .part name, so being called with the final path instead would
    // let the download through and fail the test.
    options.verify = [](const std::string& part) {
        return part.ends_with(".part") ? std::string("The download is damaged.") : std::string();
    };
    qrv::Task task;
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), dest().string(), options),
              "The download is damaged.");
    EXPECT_EQ(report.reason, "integrity");
    EXPECT_EQ(Read(dest()), "old");
    EXPECT_FALSE(Leftovers());
    EXPECT_NE(log.back().find("download request: failed stage=verify error=0 reason=integrity"),
              std::string::npos);
}

TEST_F(Download, BusyLockLinksAndMissingFolders) {
    Static("/pkg", TlsServer::Reply(200, "x"));
    qrv::Task task;
    const std::string lock_path = dest().string() + ".download-lock";
    const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    // Locks taken with flock belong to the opened file, so this one blocks the download even
    // though both are in the same process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), dest().string(), options),
              "Another download is already writing this file.");
    // On Linux, 11 is EAGAIN, the error of a lock attempt that would have to wait.
    EXPECT_EQ(report.error, 11);
    EXPECT_EQ(report.reason, "busy");
    // Closing the descriptor releases the lock but leaves the file in place, which sets up the
    // next case.
    close(fd);
    // A lock file left behind does not block the next download and is removed by it.
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), dest().string(), options), "");
    EXPECT_FALSE(fs::exists(lock_path));
    // The link points to a file that does not exist. Writing through it would create that file, so
    // its absence afterwards shows that the link was not followed.
    fs::create_symlink(world.root / "target", world.root / "link");
    const std::string link = (world.root / "link").string();
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), link, options),
              "Cannot write " + link + ".");
    EXPECT_FALSE(fs::exists(world.root / "target"));
    // The parent folder is missing and is not created for the caller; the system's ENOENT is
    // passed on in the report.
    const std::string nowhere = (world.root / "none" / "f").string();
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), nowhere, options),
              "Cannot write " + nowhere + ".");
    EXPECT_EQ(report.error, ENOENT);
    // A path that ends in a slash names a folder and leaves no file name to write to.
    EXPECT_EQ(qrv::DownloadFile(task, server->Url("/pkg"), world.root.string() + "/", options),
              "Cannot write " + world.root.string() + "/.");
}

}  // namespace
}  // namespace mbtest
