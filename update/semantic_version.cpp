/*
 * Reads version text into three numbers, pre-release identifiers and build text, writes it back
 * out, and ranks two versions. ParseVersion cuts the text at the first plus and minus signs and
 * hands the pieces to ParseNumber and ParseIdentifiers; if any piece is refused the caller gets
 * nullopt, not a half-filled version. Compare leans on those checks, since ranking digit
 * identifiers by length works only when leading zeros have been refused.
 */
#include "update/semantic_version.h"

#include <algorithm>

namespace qrv::update {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsIdentifierChar(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

// Writes out only on success; empty text, a sign, or a leading zero as in "01" is refused, while
// "0" itself passes.
bool ParseNumber(std::string_view s, uint64_t& out) {
    if (!AllDigits(s)) return false;
    if (s.size() > 1 && s[0] == '0') return false;
    uint64_t value = 0;
    for (char c : s) {
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161 a next digit 5 gives exactly UINT64_MAX and passes, while 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Splits at "." and checks every identifier; numeric_rule refuses leading zeros in
// all-digit identifiers (pre-release), build metadata allows them.
bool ParseIdentifiers(std::string_view text, std::vector<std::string>& list, bool numeric_rule) {
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view id = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches doubled, leading and trailing dots: after "rc." the start equals the text
        // length, so substr yields an empty piece.
        if (id.empty()) return false;
        for (char c : id)
            if (!IsIdentifierChar(c)) return false;
        if (numeric_rule && AllDigits(id) && id.size() > 1 && id[0] == '0') return false;
        list.emplace_back(id);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int CompareIdentifiers(const std::string& a, const std::string& b) {
    bool da = AllDigits(a), db = AllDigits(b);
    if (da && db) {
        // Without leading zeros the longer number is the larger, so "9" ranks below "10" with no
        // conversion, and numbers too long for uint64_t still compare correctly.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // An all-digit identifier ranks below one with letters or hyphens, so 1.0.0-1 comes before
    // 1.0.0-rc.
    if (da != db) return da ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemanticVersion> ParseVersion(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (text[0] == 'v' || text[0] == 'V') {
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    size_t plus = text.find('+');
    size_t minus = text.find('-');
    // A minus after the plus belongs to the build text: "1.2.3+a-b" has no pre-release, while
    // "1.2.3-rc.1+5" has its minus at 5 and its plus at 10, giving "rc.1" and "5".
    bool has_pre =
        minus != std::string_view::npos && (plus == std::string_view::npos || minus < plus);
    size_t core_end = has_pre ? minus : (plus == std::string_view::npos ? text.size() : plus);

    SemanticVersion v;
    std::string_view core = text.substr(0, core_end);
    uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = core.find('.', start);
        if (i < 2 && dot == std::string_view::npos) return std::nullopt;
        if (i == 2 && dot != std::string_view::npos) return std::nullopt;
        std::string_view part = core.substr(start, i < 2 ? dot - start : std::string_view::npos);
        if (!ParseNumber(part, *parts[i])) return std::nullopt;
        // In the last round dot is npos and this wraps to 0, which is harmless because start is
        // not read again.
        start = dot + 1;
    }
    if (has_pre) {
        size_t end = plus == std::string_view::npos ? text.size() : plus;
        if (!ParseIdentifiers(text.substr(minus + 1, end - minus - 1), v.pre_release, true))
            return std::nullopt;
    }
    if (plus != std::string_view::npos) {
        std::vector<std::string> build;
        if (!ParseIdentifiers(text.substr(plus + 1), build, false)) return std::nullopt;
        for (size_t i = 0; i < build.size(); ++i) {
            if (i) v.build += '.';
            v.build += build[i];
        }
    }
    return v;
}

std::string SemanticVersion::CoreString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string SemanticVersion::ToString() const {
    std::string out = CoreString();
    for (size_t i = 0; i < pre_release.size(); ++i) {
        out += i ? '.' : '-';
        out += pre_release[i];
    }
    if (!build.empty()) out += "+" + build;
    return out;
}

int SemanticVersion::Compare(const SemanticVersion& a, const SemanticVersion& b) {
    const uint64_t na[3] = {a.major, a.minor, a.patch};
    const uint64_t nb[3] = {b.major, b.minor, b.patch};
    for (int i = 0; i < 3; ++i)
        if (na[i] != nb[i]) return na[i] < nb[i] ? -1 : 1;
    // With equal numbers, the version that has a pre-release is the older one: 1.0.0-rc.1 is below
    // 1.0.0.
    if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
    size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (size_t i = 0; i < n; ++i) {
        int c = CompareIdentifiers(a.pre_release[i], b.pre_release[i]);
        if (c) return c;
    }
    // When all shared identifiers match, the shorter list ranks lower, so alpha is below alpha.1.
    if (a.pre_release.size() != b.pre_release.size())
        return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
    return 0;
}

}  // namespace qrv::update
