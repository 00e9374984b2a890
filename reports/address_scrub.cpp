/*
 * Replaces e-mail and IP addresses in a line of text with fixed markers and copies the rest
 * unchanged. ScrubEmails works outwards from each at sign, while ScrubIpAddresses walks forward
 * and tries IPv6 before IPv4 at each position where an address may begin. The size functions
 * return the length matched at the start of their text, with 0 for no match. Nothing is kept
 * between calls.
 */
#include "reports/address_scrub.h"

#include <array>

namespace mb {
namespace {

// Entries must be lower case ASCII letters, because AfterVersionWord lowers the word it finds and
// collects letters only.
constexpr std::array<std::string_view, 12> kVersionWords = {"amd",   "api",  "build",   "driver",
                                                            "intel", "mesa", "nvidia",  "radeon",
                                                            "sdk",   "ver",  "version", "vulkan"};

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned char At(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

bool IsLocalByte(unsigned char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '%' || c == '+' || c == '-' || c == '.' ||
           c == '_';
}
bool IsDomainByte(unsigned char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '.';
}

}  // namespace

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsWordByte(unsigned char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c >= 0x80;
}

// The text before copy has already been written out, while search marks where to look for the next
// at sign. They part when a candidate is rejected: search moves on, but the text stays pending and
// is copied later.
std::string ScrubEmails(std::string_view line) {
    std::string out;
    size_t copy = 0, search = 0;
    while (true) {
        size_t at = line.find('@', search);
        if (at == std::string_view::npos) break;
        // The walk back stops at copy, so a match cannot reach into text that has already been
        // written or replaced.
        size_t local = at;
        while (local > copy && IsLocalByte(At(line, local - 1))) --local;
        size_t end = at + 1;
        while (end < line.size() && IsDomainByte(At(line, end))) ++end;
        while (end > at + 1 && (line[end - 1] == '-' || line[end - 1] == '.')) --end;
        std::string_view domain = line.substr(at + 1, end - at - 1);
        size_t dot = domain.rfind('.');
        // A domain needs a dot that is not its first character, and a last label of at least two
        // characters, all of them letters. The trimming above has already returned a sentence's
        // closing dot to the ordinary text.
        bool ok =
            local < at && dot != std::string_view::npos && dot > 0 && domain.size() - dot - 1 >= 2;
        if (ok)
            for (size_t i = dot + 1; i < domain.size(); ++i)
                ok = ok && IsAsciiLetter(At(domain, i));
        if (ok) {
            out.append(line.substr(copy, local - copy));
            out += "<email>";
            copy = search = end;
        } else {
            search = at + 1;
        }
    }
    out.append(line.substr(copy));
    return out;
}

size_t Ipv4Size(std::string_view text) {
    size_t i = 0;
    for (int field = 0; field < 4; ++field) {
        size_t start = i;
        int value = 0;
        // Up to four digits are read so that a field of four is seen as too long instead of being
        // split after the third.
        while (i < text.size() && IsDigit(At(text, i)) && i - start < 4)
            value = value * 10 + (text[i++] - '0');
        size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255) return 0;
        if (field < 3) {
            if (i + 1 >= text.size() || text[i] != '.') return 0;
            ++i;
        }
    }
    if (i < text.size()) {
        if (IsWordByte(At(text, i))) return 0;
        if (text[i] == '.' && i + 1 < text.size() && IsDigit(At(text, i + 1))) return 0;
    }
    return i;
}

bool IsIpv6(std::string_view text) {
    // The unspecified and loopback forms are reported as no address, which is what keeps them
    // readable in the output.
    if (text == "::" || text == "::1") return false;
    size_t compress = text.find("::");
    bool compressed = compress != std::string_view::npos;
    // Starting one character on also finds an overlapping pair, so ":::" is refused as well as two
    // separate gaps.
    if (compressed && text.find("::", compress + 1) != std::string_view::npos) return false;
    bool digit = false;
    for (char c : text) digit = digit || IsDigit(static_cast<unsigned char>(c));
    // Without a decimal digit, text such as "add::bad" may just as well be a scoped name, so it is
    // refused.
    if (!digit) return false;
    int groups = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ':') {
            ++i;
            continue;
        }
        size_t end = text.find(':', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(i, end - i);
        if (piece.find('.') != std::string_view::npos) {
            if (end != text.size() || Ipv4Size(piece) != piece.size()) return false;
            // A dotted quad is allowed only as the last piece, and its 32 bits fill two 16-bit
            // groups.
            groups += 2;
        } else {
            if (piece.size() > 4) return false;
            for (char c : piece)
                if (!IsHex(static_cast<unsigned char>(c))) return false;
            groups += 1;
        }
        i = end;
    }
    // A "::" stands for at least one group, so at most seven may be written beside it; otherwise
    // exactly eight are needed. A time such as "12:30:45" has three groups and is refused.
    return compressed ? groups < 8 : groups == 8;
}

namespace {

// The length of an IPv6 address (with zone) at pos, or 0.
size_t Ipv6At(std::string_view line, size_t pos) {
    size_t end = pos;
    while (end < line.size() && (IsHex(At(line, end)) || line[end] == '.' || line[end] == ':'))
        ++end;
    std::string_view run = line.substr(pos, end - pos);
    // Closing dots and a single closing colon are punctuation and are peeled off one by one, but a
    // final "::" belongs to the address and stays.
    while (true) {
        if (!run.empty() && run.back() == '.') {
            run.remove_suffix(1);
        } else if (run.size() >= 1 && run.back() == ':' &&
                   !(run.size() >= 2 && run[run.size() - 2] == ':')) {
            run.remove_suffix(1);
        } else {
            break;
        }
        if (run.empty() || run == ":") return 0;
    }
    if (run.size() < 3) return 0;
    // If the whole run fails, a last piece made only of digits is taken for a port or similar
    // suffix and the rest is tried again. The suffix is not counted in the result, so the caller
    // leaves it in the text.
    if (!IsIpv6(run)) {
        size_t colon = run.rfind(':');
        if (colon == std::string_view::npos || colon + 1 == run.size()) return 0;
        for (size_t i = colon + 1; i < run.size(); ++i)
            if (!IsDigit(At(run, i))) return 0;
        run = run.substr(0, colon);
        if (run.size() < 3 || !IsIpv6(run)) return 0;
    }
    size_t after = pos + run.size();
    // The zone is counted in the length and vanishes with the address; a percent sign with nothing
    // after it rejects the match.
    if (after < line.size() && line[after] == '%') {
        size_t z = after + 1;
        while (z < line.size() && (IsWordByte(At(line, z)) || line[z] == '-' || line[z] == '.'))
            ++z;
        if (z == after + 1) return 0;
        return z - pos;
    }
    if (after < line.size() && IsWordByte(At(line, after))) return 0;
    return run.size();
}

bool AfterVersionWord(std::string_view line, size_t pos) {
    size_t i = pos;
    while (i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t' || line[i - 1] == '(')) --i;
    size_t end = i;
    while (i > 0 && IsAsciiLetter(At(line, i - 1))) --i;
    std::string word(line.substr(i, end - i));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto w : kVersionWords)
        if (word == w) return true;
    return false;
}

}  // namespace

std::string ScrubIpAddresses(std::string_view line) {
    std::string out;
    size_t pos = 0;
    while (pos < line.size()) {
        unsigned char before = pos == 0 ? ' ' : At(line, pos - 1);
        unsigned char c = At(line, pos);
        if (IsWordByte(before) || before == '.' || !(IsHex(c) || c == ':')) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        // Just after a colon only the IPv4 test runs, so a dotted quad behind a label such as
        // "host:" is still found.
        if (before != ':') {
            size_t n = Ipv6At(line, pos);
            if (n) {
                out += "<ipv6>";
                pos += n;
                continue;
            }
        }
        size_t n = Ipv4Size(line.substr(pos));
        if (n == 0) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        std::string_view address = line.substr(pos, n);
        // Quads starting with 0. or 127. and those after a version word are copied as they are,
        // but pos still jumps past them so that their parts are not examined again.
        if (address.rfind("0.", 0) == 0 || address.rfind("127.", 0) == 0 ||
            AfterVersionWord(line, pos))
            out.append(address);
        else
            out += "<ipv4>";
        pos += n;
    }
    return out;
}

}  // namespace mb
