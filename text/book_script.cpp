/*
 * Reads and writes the book script, in which labels are followed by quoted texts in braces, and
 * provides its byte scramble. ParseBookScript moves one position through the input and stops at
 * the label EOT or at the end. FormatBookScript writes the same structure with CR LF line ends and
 * a final EOT. Neither of them calls BookCipher, so a caller unscrambles before parsing and
 * scrambles after formatting.
 */
#include "text/book_script.h"

#include <algorithm>

namespace mb {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLabelChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

// XORs each byte with the inverted low byte of its index: 0xFF at index 0, 0xFE at 1, 0x00 at 255,
// then 0xFF again at 256. Applying it twice restores the data, so the same call scrambles and
// unscrambles.
std::string BookCipher(std::string_view data) {
    std::string out(data);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^
                                   static_cast<unsigned char>(~i & 0xFF));
    }
    return out;
}

bool ParseBookScript(std::string_view s, std::vector<BookRecord>& records, std::string& error) {
    records.clear();
    size_t pos = 0;
    const size_t n = s.size();
    auto skip_space = [&] {
        while (pos < n && IsSpace(s[pos])) ++pos;
    };
    while (true) {
        skip_space();
        if (pos >= n) break;
        if (s[pos] == ';') {
            const size_t lf = s.find('\n', pos);
            // A comment without a line feed runs to the end of the script, which is a normal end
            // here but an error inside braces, where the closing brace is still owed.
            if (lf == std::string_view::npos) break;
            pos = lf + 1;
            continue;
        }
        const size_t label_start = pos;
        while (pos < n && IsLabelChar(s[pos])) ++pos;
        if (pos == label_start) {
            return Fail(error, "the book script has a character that starts no label");
        }
        BookRecord record;
        record.label = std::string(s.substr(label_start, pos - label_start));
        // The end label is tested before the brace is required, and whatever follows it is
        // ignored.
        if (record.label == "EOT") break;
        const std::string& label = record.label;
        skip_space();
        if (pos >= n || s[pos] != '{') return Fail(error, "label " + label + " has no brace");
        ++pos;
        bool closed = false;
        while (!closed) {
            skip_space();
            if (pos >= n) return Fail(error, "label " + label + " is not closed");
            const char c = s[pos];
            if (c == '"') {
                // There are no escapes: the next quote ends the text, and line breaks before it
                // are kept as part of the text.
                const size_t end = s.find('"', pos + 1);
                if (end == std::string_view::npos) {
                    return Fail(error, "label " + label + " has an unclosed string");
                }
                record.strings.emplace_back(s.substr(pos + 1, end - pos - 1));
                pos = end + 1;
            } else if (c == ';') {
                const size_t lf = s.find('\n', pos);
                if (lf == std::string_view::npos) {
                    return Fail(error, "label " + label + " is not closed");
                }
                pos = lf + 1;
            } else if (c == '}') {
                ++pos;
                closed = true;
            } else {
                // Text after a closing quote is taken as the rest of a text that has quotes inside
                // it. For "say "hi" now" the first string is "say ", then "hi" joins it to give
                // "say hi", then "now" gives "say hi now"; the inner quotes are dropped and one
                // space joins the parts.
                const size_t quote = s.find('"', pos);
                if (quote == std::string_view::npos || record.strings.empty()) {
                    return Fail(error, "label " + label + " has unquoted text");
                }
                std::string& last = record.strings.back();
                while (!last.empty() && IsSpace(last.back())) last.pop_back();
                last += ' ';
                last.append(s.substr(pos, quote - pos));
                pos = quote + 1;
            }
        }
        records.push_back(std::move(record));
    }
    if (records.empty()) return Fail(error, "the book script has no records");
    return true;
}

bool BookTextFitsLines(std::string_view text) {
    const std::string line = "   \"" + std::string(text) + "\"";
    size_t pos = 0;
    while (true) {
        const size_t cr = line.find('\r', pos);
        const size_t end = cr == std::string::npos ? line.size() : cr;
        // The indent and the two quotes count too, so a text without a CR fits up to 250 bytes.
        if (end - pos > kBookMaxLineBytes) return false;
        if (cr == std::string::npos) return true;
        // If the text ends in a CR, the skipped byte is the closing quote and the last line is
        // empty.
        pos = std::min(line.size(), cr + 2);
    }
}

std::string FormatBookScript(const std::vector<BookRecord>& records) {
    std::string out;
    for (const auto& record : records) {
        out += record.label;
        out += " {\r\n";
        for (const auto& text : record.strings) {
            out += "   \"";
            // Texts are written as they are, so a text must hold no quote if ParseBookScript is to
            // return it unchanged.
            out += text;
            out += "\"\r\n";
        }
        out += "}\r\n\r\n";
    }
    out += "EOT\r\n";
    return out;
}

}  // namespace mb
