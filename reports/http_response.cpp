// Address syntax and reply parsing of the HTTPS transport.
#include <cctype>

#include "reports/https_transport.h"

namespace mb {
namespace {

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Leaves port untouched on failure. The limit of five digits keeps value below 100000, so it
// cannot overflow.
bool ParsePort(std::string_view text, int32_t& port) {
    if (text.empty() || text.size() > 5) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

// Takes the literal with its brackets, so an empty pair is too short at 2 characters; the loop
// checks only the characters between them.
bool IsAddressLiteral(std::string_view literal) {
    if (literal.size() < 3) return false;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (!IsHexDigit(c) && c != '.' && c != ':') return false;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Joins the chunks into out. For 5\r\nhello\r\n0\r\n\r\n the data starts at 3 and the next size at
// 10, where 0 ends the loop with hello. Input that stops before a zero chunk fails, and out may
// then hold the chunks decoded so far.
bool DecodeChunked(std::string_view in, std::string& out) {
    out.clear();
    if (in.size() < 2) return false;
    size_t pos = 0;
    while (true) {
        size_t eol = in.find("\r\n", pos);
        if (eol == std::string_view::npos || eol == pos) return false;
        size_t digits = 0;
        uint64_t size = 0;
        while (pos + digits < eol && IsHexDigit(in[pos + digits])) {
            // Eight digits keep size within 32 bits, so size + 2 below cannot wrap. The digits 1f
            // fold to 1 * 16 + 15 = 31, and text between them and the line end is ignored.
            if (++digits > 8) return false;
            char c = in[pos + digits - 1];
            size = size * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                         ? c - '0'
                                                         : (c | 0x20) - 'a' + 10);
        }
        if (digits == 0) return false;
        if (size == 0) return true;
        size_t data = eol + 2;
        if (in.size() - data < size + 2 || in.substr(data + size, 2) != "\r\n") return false;
        out.append(in.substr(data, size));
        pos = data + size + 2;
        if (in.size() - pos < 2) return false;
    }
}

}  // namespace

// Splits what follows the scheme, so host:8443/in gives host, port 8443 and path /in; without a
// slash the path is /. Writes out only on success.
bool ParseServiceAddress(std::string_view text, ServiceAddress& out) {
    if (text.size() < 8 || text.substr(0, 8) != "https://") return false;
    std::string_view rest = text.substr(8);
    for (char c : rest)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    if (path.find_first_of("?#\\ ") != std::string_view::npos) return false;
    if (authority.empty()) return false;
    ServiceAddress result;
    result.path = std::string(path);
    // A bracketed literal has colons of its own, so the port is looked for only after the closing
    // bracket; the brackets stay in host.
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view literal = authority.substr(0, close + 1);
        if (!IsAddressLiteral(literal)) return false;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && (after[0] != ':' || !ParsePort(after.substr(1), result.port)))
            return false;
        result.host = std::string(literal);
    } else {
        size_t colon = authority.find(':');
        std::string_view name = authority.substr(0, colon);
        if (name.empty()) return false;
        if (colon != std::string_view::npos && !ParsePort(authority.substr(colon + 1), result.port))
            return false;
        if (name[0] == '-' || name[0] == '.') return false;
        // This also refuses user details ahead of the host, since @ is not among the accepted
        // characters.
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
        result.host = std::string(name);
    }
    out = std::move(result);
    return true;
}

// Sets framed when the reply declares how its body ends; otherwise the body is whatever arrived,
// and an early end cannot be noticed here. After a false return, reply may already hold a status
// code or part of a body.
bool ParseHttpResponse(std::string_view raw, HttpReply& reply, bool* framed) {
    if (framed) *framed = false;
    if (raw.size() < 4) return false;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    // The length is tested first because bytes 8 to 11 are read next; HTTP/1.1 404 then yields 4 *
    // 100 + 0 * 10 + 4 = 404.
    if (raw.size() < 12 || raw.substr(0, 7) != "HTTP/1." || raw[8] != ' ') return false;
    for (int i = 9; i < 12; ++i)
        if (raw[i] < '0' || raw[i] > '9') return false;
    reply.status_code = (raw[9] - '0') * 100 + (raw[10] - '0') * 10 + (raw[11] - '0');
    reply.body.clear();
    // Header names ignore case, so the search runs on a lowercase copy while the body stays as it
    // came.
    std::string headers = Lower(raw.substr(0, end));
    std::string_view body = raw.substr(end + 4);
    if (headers.find("\r\ntransfer-encoding:") != std::string::npos &&
        headers.find("chunked") != std::string::npos) {
        if (framed) *framed = true;
        return DecodeChunked(body, reply.body);
    }
    size_t length_at = headers.find("\r\ncontent-length:");
    if (length_at != std::string::npos) {
        if (framed) *framed = true;
        // Skips the 17 characters of the marker, its leading line break included.
        size_t i = length_at + 17;
        while (i < headers.size() && (headers[i] == ' ' || headers[i] == '\t')) ++i;
        uint64_t length = 0;
        while (i < headers.size() && headers[i] >= '0' && headers[i] <= '9') {
            length = length * 10 + static_cast<uint64_t>(headers[i] - '0');
            // Stops while another multiplication by ten still fits in 64 bits.
            if (length > (1ull << 40)) return false;
            ++i;
        }
        // Fewer bytes than declared means the reply was cut off; extra ones are dropped below.
        if (body.size() < length) return false;
        reply.body = std::string(body.substr(0, length));
        return true;
    }
    reply.body = std::string(body);
    return true;
}

}  // namespace mb
