// URL parsing, origins and redirect resolution of the HTTP client.
#include <gtest/gtest.h>

#include "launcher/qrv/http.h"
#include "launcher/qrv/http_internal.h"

namespace mbtest {
namespace {

TEST(ParseUrl, AcceptedFormsAndTheirParts) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        const char* origin;
    } cases[] = {
        {"HTTPS://HoSt:443", "host", 443, "/", "https://host"},
        {"http://h:8080?x=1#top", "h", 8080, "/?x=1", "http://h:8080"},
        {"https://[::1]:8443/a", "::1", 8443, "/a", "https://[::1]:8443"},
        {"https://h:", "h", 443, "/", "https://h"},
        {"https://h:+443/", "h", 443, "/", "https://h"},
        {"https://a:b:8443/", "a:b", 8443, "/", "https://[a:b]:8443"},
    };
    for (const Case& c : cases) {
        qrv::http::ParsedUrl u;
        ASSERT_TRUE(qrv::http::ParseUrl(c.url, u)) << c.url;
        // The host is stored in lower case and without brackets.
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.port, c.port) << c.url;
        // A query directly behind the host gets a slash in front, and the fragment is dropped:
        // "?x=1#top" becomes "/?x=1".
        EXPECT_EQ(u.path, c.path) << c.url;
        // The default port is left out, and a host that contains a colon gets its brackets back so
        // that the port can be told apart.
        EXPECT_EQ(u.Origin(), c.origin) << c.url;
    }
}

TEST(ParseUrl, Refusals) {
    // Ports must lie between 1 and 65535. Spaces, tabs, backslashes and bytes outside ASCII are
    // refused, not repaired, and so is a user name before the host.
    for (const char* url :
         {"https://[::1]x/", "https://[::1", "https://h:0/", "https://h:65536/", "https://h:12a/",
          "https://user@h/", "https:///x", "ftp://h/", "https://h/a b", "https://h/\t",
          "https://h\\x/", "https://h/\xC3\xA9", "https://h%41/", "https://h!/", "h/path"}) {
        qrv::http::ParsedUrl u;
        EXPECT_FALSE(qrv::http::ParseUrl(url, u)) << url;
    }
}

TEST(Redirects, ResolutionAgainstTheCurrentAddress) {
    struct Case {
        const char* location;
        const char* target;
    } cases[] = {{"c", "https://h/a/c"},   {"../c", "https://h/a/../c"},
                 {"/c", "https://h/c"},    {"//g/x", "https://g/x"},
                 {"?p", "https://h/a/?p"}, {"#f", "https://h/a/"},
                 {"", "https://h/a/"},     {"HTTPS://G:443/y#z", "https://g/y"}};
    for (const Case& c : cases) {
        // The starting text makes sure that a successful call really writes the target.
        std::string target = "unchanged";
        // A relative path replaces what follows the last slash, so "c" turns /a/b into /a/c.
        // "../c" is appended without being folded, and "//g/x" keeps just the scheme.
        EXPECT_EQ(qrv::RedirectTarget("https://h/a/b?q", c.location, target), "") << c.location;
        EXPECT_EQ(target, c.target) << c.location;
    }
}

TEST(Redirects, RefusedSchemes) {
    // A redirect may go from http to https but not the other way. Other schemes are refused with
    // their own message, and an invalid starting address fails as well.
    struct Case {
        const char* from;
        const char* location;
        const char* error;
    } cases[] = {
        {"https://h/", "http://h/", "The server redirected to an insecure address."},
        {"https://h/", "mailto:x", "The server redirected to an unsupported address."},
        {"https://h/", "c+d:x", "The server redirected to an unsupported address."},
        {"https://h/", "//bad host/", "Not a valid web address."},
        {"not a url", "/x", "Not a valid web address."},
        {"http://h/", "https://g/", ""},
    };
    for (const Case& c : cases) {
        std::string target = "unchanged";
        EXPECT_EQ(qrv::RedirectTarget(c.from, c.location, target), c.error) << c.location;
        // After an error the target is emptied, so a caller cannot go on with an old address.
        if (*c.error) {
            EXPECT_EQ(target, "") << c.location;
        }
    }
}

TEST(Origins, Comparison) {
    EXPECT_FALSE(qrv::SameOrigin("https://h", "https://h:8443"));
    // Letter case, the written default port and the path do not matter. Scheme, host and port must
    // agree, and an address that cannot be parsed matches nothing here.
    EXPECT_TRUE(qrv::SameOrigin("https://h", "HTTPS://H:443/x"));
    EXPECT_FALSE(qrv::SameOrigin("https://h", "not a url"));
    EXPECT_FALSE(qrv::SameOrigin("http://h", "https://h"));
}

TEST(RetryDelays, DoublingCapsAndRetryAfter) {
    qrv::HttpOptions o;
    // The delay doubles with each attempt, and -1 means the server named no wait. The fifth
    // attempt would come to 16000 and is capped at 10000.
    EXPECT_EQ(qrv::http::RetryDelay(o, 1, -1), 1000);
    EXPECT_EQ(qrv::http::RetryDelay(o, 2, -1), 2000);
    EXPECT_EQ(qrv::http::RetryDelay(o, 5, -1), 10000);
    // A wait named by the server replaces the calculated one. If it is too long, the answer is -1
    // instead of a shorter wait.
    EXPECT_EQ(qrv::http::RetryDelay(o, 1, 5000), 5000);
    EXPECT_EQ(qrv::http::RetryDelay(o, 1, 60000), -1);
    // Large settings never overflow into a negative or tiny delay.
    o.retry_delay_ms = 2147483647;
    o.max_retry_delay_ms = 2147483647;
    EXPECT_EQ(qrv::http::RetryDelay(o, 5, -1), 2147483647);
    // Milliseconds are rounded up to whole seconds, so 1 does not shrink to 0. Adding 999 to this
    // largest int before dividing would overflow in 32 bits.
    EXPECT_EQ(qrv::http::CurlSeconds(2147483647), 2147484);
    EXPECT_EQ(qrv::http::CurlSeconds(0), 0);
    EXPECT_EQ(qrv::http::CurlSeconds(1), 1);
}

}  // namespace
}  // namespace mbtest
