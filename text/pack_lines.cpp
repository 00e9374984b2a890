/*
 * Cuts pack text into lines and fields and converts hex and small decimal fields. Lines and Split
 * return views into their input, so that text must outlive the result.
 */
#include "text/pack_lines.h"

#include "text/byte_order.h"

namespace mb::pack_text {

// Empty lines in the middle are kept, so an index still matches the line's place: "a\r\n\nb" gives
// "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        std::string_view line =
            eol == std::string_view::npos ? text.substr(pos) : text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
    }
    return lines;
}

// Returns at least one field, even for an empty line or a max_fields of 0. With 2, "a\tb\tc" gives
// "a" and "b\tc".
std::vector<std::string_view> Split(std::string_view line, size_t max_fields) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (fields.size() + 1 < max_fields) {
        const size_t tab = line.find('\t', pos);
        if (tab == std::string_view::npos) break;
        fields.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
    }
    fields.push_back(line.substr(pos));
    return fields;
}

// After a bad digit, bytes still holds the pairs decoded before it, so use it only on true.
bool FromHex(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 2) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A plain char may be negative, which would make the shifted value a negative index.
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

void Wr32(std::string& out, uint32_t value) {
    le::Append32(out, value);
}

bool SmallDecimal(std::string_view field, uint32_t& value) {
    // Six digits reach at most 999999, so the sum cannot overflow.
    if (field.empty() || field.size() > 6) return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

}  // namespace mb::pack_text
