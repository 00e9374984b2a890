// URL rules of the HTTP client: strict parsing, origins and redirect resolution.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "launcher/qrv/http_internal.h"

namespace qrv {
namespace http {

namespace {

// Used both when parsing and when writing an address, so a port that was filled in is also left
// out again. Anything but "https" gets 80, which relies on ParseUrl accepting only the two
// schemes.
int DefaultPort(const std::string& scheme) {
    return scheme == "https" ? 443 : 80;
}

// The colon is here for IPv6 addresses, which are checked after their brackets are removed.
bool HostByte(char c) {
    return std::isalnum(uint8_t(c)) || c == '-' || c == '.' || c == ':' || c == '_';
}

}  // namespace

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(uint8_t(c)));
    return out;
}

std::string ParsedUrl::Origin() const {
    std::string out = scheme + "://";
    out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != DefaultPort(scheme)) out += ":" + std::to_string(port);
    return out;
}

bool ParseUrl(const std::string& text, ParsedUrl& out) {
    for (char c : text)
        if (uint8_t(c) < 0x21 || uint8_t(c) > 0x7E || c == '\\') return false;
    const size_t sep = text.find("://");
    if (sep == std::string::npos) return false;
    out.scheme = Lower(text.substr(0, sep));
    if (out.scheme != "http" && out.scheme != "https") return false;
    std::string rest = text.substr(sep + 3);
    // The fragment goes first, so that a '#' straight after the host does not become part of it.
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.resize(hash);
    const size_t cut = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, cut);
    out.path = cut == std::string::npos ? "/" : rest.substr(cut);
    if (out.path[0] == '?') out.path = "/" + out.path;
    // An '@' would put user details before the host, so that the text in front could be mistaken
    // for the host name.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    std::string host, port;
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
        }
    } else {
        const size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    for (char c : host)
        if (!HostByte(c)) return false;
    out.host = Lower(host);
    out.port = DefaultPort(out.scheme);
    if (!port.empty()) {
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || errno == ERANGE || value < 1 || value > 65535) return false;
        out.port = static_cast<int32_t>(value);
    }
    return true;
}

// Builds an absolute address from any accepted form of `location` and sends it through ParseUrl,
// so redirect targets meet the same rules as a first address.
const char* RedirectError(const ParsedUrl& current, const std::string& location, ParsedUrl& next) {
    const size_t c = location.find(':');
    bool has_scheme = c != std::string::npos && c >= 1 && std::isalpha(uint8_t(location[0]));
    // A colon alone does not prove a scheme. In "page?t=1:2" the '?' before the colon shows that
    // the text is a relative path.
    for (size_t i = 1; has_scheme && i < c; ++i) {
        const char ch = location[i];
        has_scheme = std::isalnum(uint8_t(ch)) || ch == '+' || ch == '-' || ch == '.';
    }
    std::string candidate;
    if (has_scheme) {
        const std::string scheme = Lower(location.substr(0, c));
        if (scheme != "http" && scheme != "https")
            return "The server redirected to an unsupported address.";
        candidate = location;
    } else if (location.starts_with("//")) {
        candidate = current.scheme + ":" + location;
    } else if (location.starts_with("/")) {
        candidate = current.Origin() + location;
    } else {
        // The query is cut first because it may hold slashes. From "/a/b?x=/c" this leaves "/a/b",
        // then "/a/", so the location "d" becomes "/a/d" on the current origin.
        std::string dir = current.path.substr(0, current.path.find('?'));
        dir = dir.substr(0, dir.rfind('/') + 1);
        candidate = current.Origin() + dir + location;
    }
    if (!ParseUrl(candidate, next)) return "Not a valid web address.";
    // Moving from http up to https is allowed; only the step down is refused.
    if (current.scheme == "https" && next.scheme != "https")
        return "The server redirected to an insecure address.";
    return nullptr;
}

}  // namespace http

// Resolves a single redirect without contacting anything. The target is empty whenever an error
// text is returned.
std::string RedirectTarget(const std::string& current, const std::string& location,
                           std::string& target) {
    target.clear();
    http::ParsedUrl from, next;
    if (!http::ParseUrl(current, from)) return "Not a valid web address.";
    if (const char* error = http::RedirectError(from, location, next)) return error;
    target = next.Normalised();
    return {};
}

bool SameOrigin(const std::string& a, const std::string& b) {
    http::ParsedUrl x, y;
    return http::ParseUrl(a, x) && http::ParseUrl(b, y) && x.scheme == y.scheme &&
           x.host == y.host && x.port == y.port;
}

}  // namespace qrv
