/*
 * Decides from the text of a URL whether the updater may request it. A url_check in the config
 * replaces all built-in rules. Otherwise a request needs https and a listed host, and a download
 * must also begin with the configured prefix and hold no dot segments.
 */
#include <algorithm>

#include "update/update_config.h"

namespace qrv::update {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> GitHubReleaseHosts() {
    return {"api.github.com", "github.com", "objects.githubusercontent.com",
            "release-assets.githubusercontent.com"};
}

bool UrlHostAllowed(std::string_view url, const std::vector<std::string>& hosts) {
    if (url.size() <= 8 || !EqualNoCase(url.substr(0, 8), "https://")) return false;
    std::string_view rest = url.substr(8);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Text before '@' is user information, so in "github.com@other" the real host is "other". Such
    // URLs are refused rather than parsed.
    if (authority.find('@') != std::string_view::npos) return false;
    if (authority.find('\\') != std::string_view::npos) return false;
    std::string_view host = authority;
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        // "github.com:443" passes; "github.com:" and "github.com:8443" do not.
        if (authority.substr(colon + 1) != "443") return false;
        host = authority.substr(0, colon);
    }
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const std::string& h) { return EqualNoCase(host, h); });
}

// Decodes only %2e, then compares whole segments: "a/%2E%2e/b" becomes "a/../b" and is reported,
// while "v1..2" is not. Query and fragment are ignored.
bool HasDotSegment(std::string_view url) {
    std::string_view head = url.substr(0, url.find_first_of("?#"));
    std::string copy;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '%' && i + 2 < head.size() && head[i + 1] == '2' &&
            (head[i + 2] == 'e' || head[i + 2] == 'E')) {
            copy += '.';
            i += 2;
        } else {
            copy += head[i];
        }
    }
    size_t start = 0;
    while (true) {
        size_t slash = copy.find('/', start);
        std::string_view piece(copy.data() + start,
                               (slash == std::string::npos ? copy.size() : slash) - start);
        if (piece == "." || piece == "..") return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

bool IsAllowedHost(const UpdateConfig& config, const std::string& url) {
    if (config.url_check) return config.url_check(url);
    return UrlHostAllowed(url, config.allowed_hosts);
}

bool IsAllowedDownload(const UpdateConfig& config, const std::string& url) {
    if (config.url_check) return config.url_check(url);
    if (!UrlHostAllowed(url, config.allowed_hosts)) return false;
    if (config.download_prefix.empty()) return true;
    // This comparison is case-sensitive, unlike the host check.
    if (url.compare(0, config.download_prefix.size(), config.download_prefix) != 0) return false;
    // A ".." after a matching prefix could still lead out of that folder once the URL is resolved.
    return !HasDotSegment(url);
}

}  // namespace qrv::update
