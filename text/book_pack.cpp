/*
 * Turns book records into line-based text and back. FormatBookPack writes the header, then an L
 * line per label followed by a P line per text, with escapes that keep a text on one line.
 * ParseBookPack attaches P lines to the latest L line, undoes the escapes and checks each text as
 * UTF-8. A failed parse can leave earlier records in place, so callers must go by the return
 * value.
 */
#include "text/book_pack.h"

#include "text/l10n_codepage.h"
#include "text/pack_lines.h"

namespace mb {

std::string FormatBookPack(const std::vector<BookRecord>& records) {
    std::string out = kBookHeader;
    out += '\n';
    for (const auto& record : records) {
        // Labels are written without escapes, so a label must hold no line break.
        out += "L\t";
        out += record.label;
        out += '\n';
        for (const auto& text : record.strings) {
            out += "P\t";
            for (char c : text) {
                switch (c) {
                    case '\t':
                        out += "\\t";
                        break;
                    case '\n':
                        out += "\\n";
                        break;
                    case '\r':
                        out += "\\r";
                        break;
                    // Doubling the backslash lets a text that really holds a backslash and an n
                    // come back as those two characters, not as a line feed.
                    case '\\':
                        out += "\\\\";
                        break;
                    default:
                        out += c;
                        break;
                }
            }
            out += '\n';
        }
    }
    return out;
}

bool ParseBookPack(std::string_view text, std::vector<BookRecord>& records, std::string& error) {
    records.clear();
    const auto lines = pack_text::Lines(text);
    if (lines.empty() || lines[0] != kBookHeader) {
        error = "not a book text file";
        return false;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        // A label needs at least one character, while a bare P and tab below is accepted and
        // stands for an empty text.
        if (line.size() >= 3 && line[0] == 'L' && line[1] == '\t') {
            records.push_back(BookRecord{std::string(line.substr(2)), {}});
            continue;
        }
        if (line.size() >= 2 && line[0] == 'P' && line[1] == '\t' && !records.empty()) {
            std::string value;
            const std::string_view rest = line.substr(2);
            for (size_t k = 0; k < rest.size(); ++k) {
                if (rest[k] == '\\' && k + 1 < rest.size()) {
                    const char e = rest[++k];
                    // Any other escaped character stands for itself, which is how a doubled
                    // backslash becomes one.
                    value += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                } else {
                    value += rest[k];
                }
            }
            if (!mb_utf8_valid(value.data(), value.size())) {
                error = "a book text line is not UTF-8";
                return false;
            }
            records.back().strings.push_back(std::move(value));
            continue;
        }
        error = "a book text line is malformed";
        return false;
    }
    if (records.empty()) {
        error = "the book text is empty";
        return false;
    }
    return true;
}

}  // namespace mb
