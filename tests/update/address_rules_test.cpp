/*
 * Pins down which addresses the updater may contact. Tables pair an address with the expected
 * answer, first for the host rule against a list of hosts, then for the download rule against a
 * prefix. A further test replaces both rules with a callback, and the last one feeds the
 * configuration of this build through the same functions. The address is streamed into the failure
 * message, so a failing row can be told from its neighbours.
 */
#include <gtest/gtest.h>

#include "update/update_config.h"

namespace qrv::update {
namespace {

TEST(AddressRules, OnlyHttpsOnPort443ToAListedHost) {
    const std::vector<std::string> hosts = {"api.example.org"};
    struct Case {
        const char* url;
        bool allowed;
    };
    // Scheme and host compare without regard to case. A port is accepted when absent or written
    // exactly as 443, so 0443 fails although it is the same number, and a bare colon fails too.
    // The host must match whole, which rules out both the subdomain and the longer name ending in
    // .evil. The row with a backslash matters because URL readers disagree on it: some end the
    // host there, others take evil as the host.
    const Case cases[] = {
        {"https://api.example.org/x", true},
        {"HTTPS://API.EXAMPLE.ORG/x", true},
        {"https://api.example.org:443/x", true},
        {"https://api.example.org?q", true},
        {"https://api.example.org#f", true},
        {"https://api.example.org", true},
        {"http://api.example.org/x", false},
        {"https://api.example.org:8443/x", false},
        {"https://api.example.org:0443/x", false},
        {"https://api.example.org:/x", false},
        {"https://user@api.example.org/x", false},
        {"https://api.example.org\\@evil/x", false},
        {"https://", false},
        {"https://sub.api.example.org/x", false},
        {"https://api.example.org.evil/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlHostAllowed(c.url, hosts), c.allowed) << c.url;
    // An empty list allows no host at all; it does not mean "no restriction".
    EXPECT_FALSE(UrlHostAllowed("https://api.example.org/x", {}));
}

TEST(AddressRules, DownloadsStayBelowThePrefixWithoutDotSegments) {
    UpdateConfig config;
    config.allowed_hosts = {"dl.example.org"};
    // The closing slash keeps the match on a folder boundary, so a sibling such as downloads-old/
    // does not begin with the prefix.
    config.download_prefix = "https://dl.example.org/o/r/releases/download/";
    struct Case {
        const char* url;
        bool allowed;
    };
    // Dot segments are refused because clients resolve them before sending: download/../x would
    // fetch releases/x, outside the prefix. %2e in either case counts as a dot. In ..%2fx the
    // encoded slash does not end the segment, so the segment is not "..", and dots after ? or #
    // are not part of the path.
    const Case cases[] = {
        {"https://dl.example.org/o/r/releases/download/v1/a.AppImage", true},
        {"https://dl.example.org/other/a.AppImage", false},
        {"https://dl.example.org/o/r/releases/download/../x", false},
        {"https://dl.example.org/o/r/releases/download/./x", false},
        {"https://dl.example.org/o/r/releases/download/%2e%2E/x", false},
        {"https://dl.example.org/o/r/releases/download/%2E/x", false},
        {"https://dl.example.org/o/r/releases/download/..%2fx", true},
        {"https://dl.example.org/o/r/releases/download/x?a=/../", true},
        {"https://dl.example.org/o/r/releases/download/x#/../", true},
        {"http://dl.example.org/o/r/releases/download/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAllowedDownload(config, c.url), c.allowed) << c.url;
}

TEST(AddressRules, TheUrlCheckAloneDecides) {
    UpdateConfig config;
    std::vector<std::string> asked;
    // The callback captures the local list by reference, so config must not be asked after this
    // scope ends.
    config.url_check = [&](const std::string& url) {
        asked.push_back(url);
        return url == "http://127.0.0.1:1/x";
    };
    EXPECT_TRUE(IsAllowedHost(config, "http://127.0.0.1:1/x"));
    EXPECT_TRUE(IsAllowedDownload(config, "http://127.0.0.1:1/x"));
    EXPECT_FALSE(IsAllowedHost(config, "https://api.github.com/x"));
    // Three questions give three entries, including the address asked twice, so the callback is
    // consulted for every question.
    EXPECT_EQ(asked.size(), 3u);
}

TEST(AddressRules, ThisBuildNamesItsPackages) {
    auto config = mb::MakeUpdateConfig("/nonexistent/install");
    EXPECT_EQ(config.current_version, "0.1.0");
    EXPECT_EQ(config.user_agent, "MirebrookRavudiduze-Updater/0.1.0");
    // The release address has to pass the host rule of its own configuration, or update checks
    // would refuse it.
    EXPECT_TRUE(IsAllowedHost(config, config.release_url));
    auto v = *ParseVersion("1.4.2-rc.1");
    // The package name takes the three numbers and drops the pre-release part: 1.4.2-rc.1 becomes
    // v1.4.2.
    EXPECT_EQ(config.asset_name(v), "Mirebrook-Ravudiduze-v1.4.2-x86_64.AppImage");
    EXPECT_EQ(config.checksum_name(v), "Mirebrook-Ravudiduze-v1.4.2-x86_64.AppImage.sha256");
    EXPECT_TRUE(
        IsAllowedDownload(config, config.download_prefix + "v1.4.2/" + config.asset_name(v)));
    EXPECT_EQ(config.package_kind, PackageKind::AppImage);
}

}  // namespace
}  // namespace qrv::update
