/*
 * Reads and writes packs of tab-separated source and translation texts, and fetches such packs
 * from those embedded in the program. The embedded loaders funnel through LoadEmbeddedRows into
 * ParseInterfaceText, which checks the header line, undoes the escapes and sorts each entry into
 * whole texts or phrases by its prefix. FormatInterfaceText goes the other way for the interface
 * header. FormatConversions stands apart from the packs and reduces a printf format to its list of
 * conversions.
 */
#include "text/interface_text.h"

#include <set>

#include "text/embedded_packs.h"
#include "text/l10n_codepage.h"
#include "text/pack_lines.h"

namespace mb {

namespace {

// Tab and LF separate fields and lines in a pack, so they must not appear raw inside a text. The
// backslash is doubled so that Unescaped can restore it.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// Reverses Escaped and also reads "\s" as a space, which Escaped never writes. An unknown escape
// yields the character after the backslash, and a lone backslash at the end is kept.
std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 's':
                    out += ' ';
                    break;
                default:
                    out += next;
                    break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
}

}  // namespace

bool ParseInterfaceText(std::string_view text, InterfaceText& out, std::string& error,
                        std::string_view header) {
    // Clearing first keeps entries of an earlier call out of the result. After a failure the
    // vectors may still hold the entries read before the bad line.
    out.rows.clear();
    out.phrases.clear();
    if (text.empty()) return Fail(error, "the interface text is empty");

    const std::vector<std::string_view> lines = pack_text::Lines(text);
    if (lines.empty() || lines[0] != header) return Fail(error, "not an interface text file");

    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        // Both sides need at least one character: "a\tb" passes, "a\t" fails because tab + 1
        // equals the size. Only the first tab separates, so a later one stays in the translation.
        if (tab == std::string_view::npos || tab == 0 || tab + 1 >= line.size()) {
            return Fail(error, "an interface text line is malformed");
        }
        InterfaceRow row{Unescaped(line.substr(0, tab)), Unescaped(line.substr(tab + 1))};
        if (!mb_utf8_valid(row.source.data(), row.source.size()) ||
            !mb_utf8_valid(row.translation.data(), row.translation.size())) {
            return Fail(error, "an interface text line is not UTF-8");
        }
        bool phrase = false;
        // 8 is the length of kPhrasePrefix without its NUL; change both together. A source shorter
        // than that simply compares unequal.
        if (row.source.compare(0, 8, kPhrasePrefix) == 0) {
            row.source.erase(0, 8);
            phrase = true;
            if (row.source.empty())
                return Fail(error, "an interface text is empty or listed twice");
        }
        // The key carries the kind, so one text may stand both as a row and as a phrase, but not
        // twice as the same kind.
        if (!seen.insert((phrase ? "P:" : "R:") + row.source).second) {
            return Fail(error, "an interface text is empty or listed twice");
        }
        (phrase ? out.phrases : out.rows).push_back(std::move(row));
    }
    // Phrases alone are not enough; a pack without a single whole text is rejected.
    if (out.rows.empty()) return Fail(error, "the interface text is empty");
    return true;
}

std::string FormatInterfaceText(const InterfaceText& text) {
    std::string out = kInterfaceHeader;
    out += '\n';
    for (const auto& row : text.rows) {
        out += Escaped(row.source);
        out += '\t';
        out += Escaped(row.translation);
        out += '\n';
    }
    for (const auto& row : text.phrases) {
        out += kPhrasePrefix;
        out += Escaped(row.source);
        out += '\t';
        out += Escaped(row.translation);
        out += '\n';
    }
    return out;
}

bool LoadEmbeddedRows(std::string_view name, std::string_view header, InterfaceText& out,
                      std::string& error) {
    std::string pack;
    if (!EmbeddedTranslation(name, pack)) {
        error = std::string(name) + " is not part of the program";
        return false;
    }
    return ParseInterfaceText(pack, out, error, header);
}

bool LoadEmbeddedInterface(std::string_view language, InterfaceText& out, std::string& error) {
    return LoadEmbeddedRows(EmbeddedName(language, "interface"), kInterfaceHeader, out, error);
}

bool LoadEmbeddedMessages(std::string_view language, InterfaceText& out, std::string& error) {
    return LoadEmbeddedRows(EmbeddedName(language, "messages"), kMessagesHeader, out, error);
}

// The pack is fetched and dropped unparsed, so true means that it is present, not that
// LoadEmbeddedInterface will accept it.
bool HasEmbeddedInterface(std::string_view language) {
    std::string pack;
    return EmbeddedTranslation(EmbeddedName(language, "interface"), pack);
}

// Keeps flags, width and precision with each conversion and drops "%%": "%5.2f and %ld%%" gives
// "5.2f,ld,".
std::string FormatConversions(std::string_view text) {
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_modifier = [](char c) {
        return c == 'h' || c == 'j' || c == 'l' || c == 't' || c == 'z';
    };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        const size_t start = i + 1;
        size_t j = start;
        while (j < text.size() && !is_letter(text[j])) ++j;
        // A length modifier is passed over only when another letter follows, so the "l" of a final
        // "%l" counts as the conversion itself. Without any letter, the rest of the text is taken
        // as it is.
        if (j < text.size()) {
            while (is_modifier(text[j]) && j + 1 < text.size() && is_letter(text[j + 1])) ++j;
            ++j;  // include the conversion letter
        }
        out.append(text.substr(start, j - start));
        out += ',';
        i = j;
    }
    return out;
}

}  // namespace mb
