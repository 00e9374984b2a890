/*
 * Turns a SlotBackup into the text record of a backup and reads such a record back. MetaText
 * writes a header line, key=value lines and a tab-separated line for each file; ParseMeta takes
 * them apart line by line and decides whether the backup counts as readable. The original path
 * goes through EscapeMetaValue and UnescapeMetaValue, so a line break inside it cannot split the
 * record.
 */
#include <cstdio>

#include "saves/backup.h"
#include "saves/tokens.h"

namespace mb::save {

// The backslash is escaped too, or a path holding a literal \n would read back as a line break.
// Other control bytes become \x and two hex digits, so a tab turns into \x09. Bytes from 0x80 up
// pass unchanged, which keeps UTF-8 text intact.
std::string EscapeMetaValue(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Reverses EscapeMetaValue. A backslash that starts no known escape, or ends the text, is kept,
// and the character after it is then read in the normal way.
std::string UnescapeMetaValue(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out.push_back(c);
            continue;
        }
        char n = text[i + 1];
        if (n == '\\') {
            out.push_back('\\');
            ++i;
        } else if (n == 'n') {
            out.push_back('\n');
            ++i;
        } else if (n == 'r') {
            out.push_back('\r');
            ++i;
        } else if (n == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
                   hex(text[i + 3]) >= 0) {
            // For \x1b this gives 1 * 16 + 11 = 27; the index then moves past the x and both
            // digits.
            out.push_back(static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3])));
            i += 3;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string MetaText(const SlotBackup& b) {
    std::string out;
    out += kMetaHeader;
    out += "\n";
    out += "timestamp=" + b.timestamp + "\n";
    out += "edition=" + b.edition + "\n";
    out += "slot=" + b.slot + "\n";
    out += "reason=" + b.reason + "\n";
    // The one escaped value: ParseMeta takes the other fields literally and accepts the record
    // only if they pass its stamp, token, digit and hash tests.
    out += "original_path=" + EscapeMetaValue(b.original_path) + "\n";
    for (const auto& f : b.files)
        out += "file=" + f.name + "\t" + std::to_string(f.size) + "\t" + f.sha256 + "\n";
    return out;
}

void ParseMeta(std::string_view text, SlotBackup& b) {
    bool header = false;
    bool files_ok = true;
    bool has_game_info = false;
    b.files.clear();
    std::size_t pos = 0;
    // A closing newline leaves pos equal to the size, which gives one more, empty line. The last
    // round sets pos to size + 1 and so ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        bool last = end == std::string_view::npos;
        std::string_view line = text.substr(pos, last ? std::string_view::npos : end - pos);
        pos = last ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line == kMetaHeader) {
            header = true;
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        if (key == "timestamp") {
            b.timestamp = std::string(value);
        } else if (key == "edition") {
            b.edition = std::string(value);
        } else if (key == "slot") {
            b.slot = std::string(value);
        } else if (key == "reason") {
            b.reason = std::string(value);
        } else if (key == "original_path") {
            b.original_path = UnescapeMetaValue(value);
        } else if (key == "file") {
            std::size_t t1 = value.find('\t');
            std::string_view name = value.substr(0, t1);
            std::string_view size, digest;
            if (t1 != std::string_view::npos) {
                std::string_view rest = value.substr(t1 + 1);
                std::size_t t2 = rest.find('\t');
                size = rest.substr(0, t2);
                if (t2 != std::string_view::npos) {
                    std::string_view tail = rest.substr(t2 + 1);
                    digest = tail.substr(0, tail.find('\t'));
                }
            }
            // At most 15 digits keeps the number far below the 64-bit limit, so std::stoull cannot
            // go out of range.
            bool ok = PlainToken(name) && Digits(size) && size.size() <= 15 && IsHex64(digest);
            BackupFile file;
            file.name = std::string(name);
            file.sha256 = std::string(digest);
            if (ok) file.size = std::stoull(std::string(size));
            if (!ok) files_ok = false;
            if (LowerAscii(name) == "gameinfo.sav") has_game_info = true;
            b.files.push_back(std::move(file));
        }
    }
    // One bad file line, or no gameinfo.sav in any letter case, makes the whole record unreadable,
    // and its file list is then emptied.
    b.readable = header && files_ok && has_game_info && IsStamp(b.timestamp) &&
                 PlainToken(b.edition) && PlainToken(b.slot) && PlainToken(b.reason);
    if (!b.readable) b.files.clear();
}

std::string SlotBackup::when() const {
    // Index 8 is a separator and is skipped: 20250314, separator, 091500 gives 2025-03-14
    // 09:15:00. A malformed stamp gives an empty string.
    if (!IsStamp(timestamp)) return {};
    const std::string& t = timestamp;
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) +
           ":" + t.substr(11, 2) + ":" + t.substr(13, 2);
}

}  // namespace mb::save
