#include "reports/https_transport.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/reports/tls_stand_in.h"

namespace mb {
namespace {

TEST(ServiceAddressSyntax, AcceptsAndRefuses) {
    ServiceAddress a;
    ASSERT_TRUE(ParseServiceAddress("https://reports.example.org", a));
    EXPECT_EQ(a.host, "reports.example.org");
    EXPECT_EQ(a.port, 443);
    // An address without port and path gets 443 and a single slash.
    EXPECT_EQ(a.path, "/");
    ASSERT_TRUE(ParseServiceAddress("https://reports.example.org:8443/a/b", a));
    EXPECT_EQ(a.port, 8443);
    EXPECT_EQ(a.path, "/a/b");
    ASSERT_TRUE(ParseServiceAddress("https://[::1]:8443", a));
    // The brackets stay part of an IPv6 host.
    EXPECT_EQ(a.host, "[::1]");
    ASSERT_TRUE(ParseServiceAddress("https://10.0.0.1", a));
    EXPECT_EQ(a.host, "10.0.0.1");
    // The scheme must be lower-case https. Blanks, control and non-ASCII bytes, queries, fragments
    // and backslashes are refused, as are hosts that are empty, start with a dash or dot, or hold
    // an underscore. A port must lie in 1 to 65535, so 000 fails as zero, and a colon needs digits
    // after it.
    for (const char* bad : {"http://x.org",        "HTTPS://x.org",          "https://x .org",
                            "https://x.org/\x01",  "https://x.org/\xC3\xA9", "https://x.org/?q",
                            "https://x.org/#f",    "https://x.org/a\\b",     "https://",
                            "https://:443",        "https://-x.org",         "https://.x.org",
                            "https://x_y.org",     "https://x.org:0",        "https://x.org:000",
                            "https://x.org:65536", "https://x.org:123456",   "https://x.org:",
                            "https://[]",          "https://[::1]x",         "https://[::1"}) {
        // A refused address must leave the output as it was, so a caller keeps its earlier value.
        ServiceAddress untouched;
        untouched.host = "kept";
        EXPECT_FALSE(ParseServiceAddress(bad, untouched)) << bad;
        EXPECT_EQ(untouched.host, "kept");
    }
}

TEST(HttpResponseParsing, FramesAndBodies) {
    struct Case {
        std::string raw;
        bool ok;
        bool framed;
        int status;
        std::string body;
    };
    // Framed means that a header told where the body ends; without one, the body is all that
    // follows the head. Content-Length matches in any case but only as a whole name, and 3 cuts
    // abcdef to abc, while 5 with three bytes present fails. A chunked body needs its closing 0
    // chunk. A nine-digit chunk size fails even though its value is 4, and a chunk extension is
    // skipped.
    const Case cases[] = {
        {"HTTP/1.1 204 No Content\r\n\r\n", true, false, 204, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", false, false, 0, ""},
        {"HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh:  3\r\n\r\nabcdef", true, true, 200, "abc"},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 3\r\n\r\nabcdef", true, false, 200, "abcdef"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n0\r\n", true, true, 200,
         "wxyz"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n", false, true, 200,
         ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000004\r\nwxyz\r\n0\r\n", false,
         true, 200, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nwxyz\r\n0\r\n", true,
         true, 200, "wxyz"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nX-Note: chunked\r\n\r\n2\r\nab\r\n0\r\n",
         true, true, 200, "ab"},
        {"HTTP/1.1 20x OK\r\n\r\n", false, false, 0, ""},
        {"HTTP/2 200 OK\r\n\r\n", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        HttpReply reply;
        bool framed = false;
        EXPECT_EQ(ParseHttpResponse(c.raw, reply, &framed), c.ok) << c.raw;
        // After a refusal only the return value counts, so the other columns matter just for
        // accepted responses.
        if (!c.ok) continue;
        EXPECT_EQ(framed, c.framed) << c.raw;
        EXPECT_EQ(reply.status_code, c.status) << c.raw;
        EXPECT_EQ(reply.body, c.body) << c.raw;
    }
}

class TransportTest : public ::testing::Test {
   protected:
    // The total of 4000 ms is less than the 5500 ms of the three stages together, so it can end an
    // exchange whose stages each keep their own limit.
    HttpLimits Quick() {
        HttpLimits l;
        l.connect_ms = 1500;
        l.send_ms = 2000;
        l.receive_ms = 2000;
        l.total_ms = 4000;
        return l;
    }
};

TEST_F(TransportTest, PostsOneRequestAndReadsTheReply) {
    test::TlsStandIn server([](const test::StandInRequest& r) {
        return test::JsonReply(201, "{\"echo\":" + r.body + "}");
    });
    HttpHeaders headers = {{"X-MB-Ticket", "T1"}, {"X-MB-Dump-Offset", "0"}};
    uint8_t bytes[] = {'[', '1', ']'};
    HttpReply reply = PostBinaryOverHttps(server.Address() + "/v1/x", bytes, 3, headers, Quick());
    ASSERT_EQ(reply.failure, HttpFailure::NoFailure);
    EXPECT_EQ(reply.status_code, 201);
    EXPECT_EQ(reply.body, "{\"echo\":[1]}");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string port = std::to_string(server.port());
    // Comparing the raw bytes pins the header order: the fixed ones, then the caller's in the
    // order given, then length and connection. Host carries the port because it is not 443.
    EXPECT_EQ(requests[0].raw,
              "POST /v1/x HTTP/1.1\r\nHost: localhost:" + port +
                  "\r\nUser-Agent: Mirebrook-Ravudiduze/0.1.0 bug-report\r\nContent-Type: "
                  "application/octet-stream\r\nAccept: application/json\r\nX-MB-Ticket: "
                  "T1\r\nX-MB-Dump-Offset: "
                  "0\r\nContent-Length: 3\r\nConnection: close\r\n\r\n[1]");
}

TEST_F(TransportTest, ReplyFaults) {
    // The largest accepted body, 256 * 1024 bytes; one byte more must fail. The handler refers to
    // this string, so it is declared before the server and outlives it.
    std::string big(262144, 'x');
    test::TlsStandIn server([&](const test::StandInRequest& r) -> test::StandInReply {
        if (r.path == "/cut") return {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc"};
        if (r.path == "/nolength") return {"HTTP/1.1 204 No Content\r\n\r\n"};
        if (r.path == "/big") return test::JsonReply(200, big);
        if (r.path == "/bigger") return test::JsonReply(200, big + "y");
        return test::JsonReply(500, "{}");
    });
    HttpReply cut = PostJsonOverHttps(server.Address() + "/cut", "{}", Quick());
    EXPECT_EQ(cut.failure, HttpFailure::TransportError);
    // The status line did arrive with 200, but a body cut at 3 of 5 bytes voids the whole reply,
    // so no caller can take it for a success.
    EXPECT_EQ(cut.status_code, 0);
    HttpReply none = PostJsonOverHttps(server.Address() + "/nolength", "{}", Quick());
    // Without a length the end of the connection ends the reply, which is no fault.
    EXPECT_EQ(none.failure, HttpFailure::NoFailure);
    EXPECT_EQ(none.status_code, 204);
    HttpReply ok = PostJsonOverHttps(server.Address() + "/big", "{}", Quick());
    EXPECT_EQ(ok.failure, HttpFailure::NoFailure);
    EXPECT_EQ(ok.body.size(), big.size());
    HttpReply over = PostJsonOverHttps(server.Address() + "/bigger", "{}", Quick());
    EXPECT_EQ(over.failure, HttpFailure::TransportError);
    EXPECT_TRUE(over.body.empty());
    HttpReply error = PostJsonOverHttps(server.Address() + "/500", "{}", Quick());
    // An error status is still a completed exchange, so callers must check the status as well as
    // the failure.
    EXPECT_EQ(error.failure, HttpFailure::NoFailure);
    EXPECT_EQ(error.status_code, 500);
}

TEST_F(TransportTest, PeerChecksAndTimeLimits) {
    test::TlsStandIn wrong([](const test::StandInRequest&) { return test::JsonReply(200, "{}"); },
                           test::TlsStandIn::Mode::WrongCertificate);
    EXPECT_EQ(PostJsonOverHttps(wrong.Address() + "/", "{}", Quick()).failure,
              HttpFailure::CertificateRejected);
    // The certificate is checked before anything is sent, so the report never reaches a wrong
    // server.
    EXPECT_TRUE(wrong.Requests().empty());

    test::TlsStandIn stalled([](const test::StandInRequest&) { return test::JsonReply(200, "{}"); },
                             test::TlsStandIn::Mode::StallHandshake);
    HttpLimits limits = Quick();
    // The connect limit also covers the TLS handshake. Ending within 1500 ms shows that this limit
    // fired and not the 2000 ms or 4000 ms ones.
    limits.connect_ms = 300;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PostJsonOverHttps(stalled.Address() + "/", "{}", limits).failure,
              HttpFailure::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    EXPECT_EQ(PostJsonOverHttps("http://localhost/", "{}", Quick()).failure,
              HttpFailure::InvalidRequest);
    // Relies on nothing listening on port 1 of the local machine.
    EXPECT_EQ(PostJsonOverHttps("https://localhost:1/", "{}", Quick()).failure,
              HttpFailure::TransportError);
}

}  // namespace
}  // namespace mb
