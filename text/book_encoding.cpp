/*
 * Converts the strings of book records between the one-byte codes of a language's book font and
 * UTF-8, in both directions. BookToUtf8 maps each byte through Decode and writes it with
 * AppendUtf8; BookFromUtf8 checks and decodes the UTF-8 and maps each character through Encode.
 * Both helpers return -1 for a value the font lacks, which ends the whole conversion with an error
 * naming the record's label. After such a failure the output still holds the records finished
 * before it.
 */
#include "text/book_encoding.h"

#include <cstdint>

#include "text/l10n_codepage.h"

namespace mb {

namespace {

struct Slot {
    unsigned char byte;
    uint32_t code_point;
};

// Portuguese letters take over ASCII codes: byte 0x40, normally "@", stands for É (0xC9). Decode
// and Encode both read this table, so a new slot changes both directions.
constexpr Slot kPortugueseSlots[] = {
    {0x40, 0xC9}, {0x23, 0xE0}, {0x24, 0xE1}, {0x5E, 0xE2}, {0x26, 0xE3}, {0x2A, 0xE9},
    {0x7C, 0xEA}, {0x3D, 0xED}, {0x2B, 0xE7}, {0x3C, 0xF5}, {0x3E, 0xFA}, {0x2F, 0xF3},
};
constexpr unsigned char kPortugueseUmlautU = 0x81;

// Writes at most three bytes, so the code point must not exceed 0xFFFF. For é, 0xE9 gives 0xC0 | 3
// = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character of a book byte, -1 when the language's book font has none.
int32_t Decode(std::string_view language, unsigned char b) {
    if (language == "pt-BR") {
        // The slots come before the ASCII test because their bytes are all below 0x80 and would
        // otherwise come out as plain ASCII.
        for (const auto& slot : kPortugueseSlots) {
            if (slot.byte == b) return static_cast<int32_t>(slot.code_point);
        }
        if (b < 0x80) return b;
        return b == kPortugueseUmlautU ? 0xFC : -1;
    }
    if (b < 0x80) return b;
    if (language == "en") return -1;
    // French has a second set of digits at 0xE0 to 0xE9, so 0xE3 and 0x33 both become "3". Encode
    // has to choose between the two.
    if (language == "fr" && b >= 0xE0 && b <= 0xE9) return '0' + (b - 0xE0);
    // The lookup takes a C string, and a string_view need not end in a null byte, hence the copy.
    const std::string tag(language);
    const int cp = mb_l10n_decode(tag.c_str(), b);
    return cp == 0 ? -1 : cp;
}

// The book byte of a character, -1 when there is none.
int Encode(std::string_view language, uint32_t cp, bool markup_open, uint32_t previous) {
    if (cp == '"' || cp > 0xFFFF) return -1;
    if (language == "pt-BR") {
        for (const auto& slot : kPortugueseSlots) {
            if (slot.code_point == cp) return slot.byte;
            if (slot.byte == cp) return -1;  // the ASCII character the slot replaces
        }
        if (cp == 0xFC) return kPortugueseUmlautU;
        return cp < 0x80 ? static_cast<int>(cp) : -1;
    }
    if (language == "fr" && cp >= '0' && cp <= '9') {
        // Only the character directly before the digit counts: "A1" keeps 0x31, while "a1" gives
        // 0xE1. Inside brackets, as in "[3]", digits stay ASCII too.
        const bool after_capital = previous >= 'A' && previous <= 'Z';
        return (markup_open || after_capital) ? static_cast<int>(cp)
                                              : static_cast<int>(0xE0 + (cp - '0'));
    }
    if (cp < 0x80) return static_cast<int>(cp);
    if (language == "en") return -1;
    // ß is settled here, before the shared lookup is asked.
    if (language == "de" && cp == 0xDF) return 0xE1;
    const std::string tag(language);
    return mb_l10n_encode(tag.c_str(), cp);
}

}  // namespace

// Both conversions ask this first. The match is exact, so "pt-br" is refused, and a language added
// here also needs its rules in Decode and Encode.
bool HasBookEncoding(std::string_view language) {
    return language == "en" || language == "fr" || language == "de" || language == "pt-BR";
}

bool BookToUtf8(std::string_view language, const std::vector<BookRecord>& records,
                std::vector<BookRecord>& out, std::string& error) {
    // Clearing comes first, so out must not be the same vector as records, or the input would be
    // lost.
    out.clear();
    if (!HasBookEncoding(language)) {
        error = "no book encoding for " + std::string(language);
        return false;
    }
    for (const auto& record : records) {
        BookRecord converted{record.label, {}};
        for (const auto& text : record.strings) {
            std::string utf8;
            for (char c : text) {
                // Where char is signed, bytes from 0x80 up are negative; the cast gives Decode the
                // real byte value.
                const int32_t cp = Decode(language, static_cast<unsigned char>(c));
                if (cp < 0) {
                    error = "label " + record.label + " has a byte the " + std::string(language) +
                            " book font lacks";
                    return false;
                }
                AppendUtf8(utf8, static_cast<uint32_t>(cp));
            }
            converted.strings.push_back(std::move(utf8));
        }
        out.push_back(std::move(converted));
    }
    return true;
}

bool BookFromUtf8(std::string_view language, const std::vector<BookRecord>& records,
                  std::vector<BookRecord>& out, std::string& error) {
    out.clear();
    if (!HasBookEncoding(language)) {
        error = "no book encoding for " + std::string(language);
        return false;
    }
    for (const auto& record : records) {
        BookRecord converted{record.label, {}};
        // Both values start afresh for each record but carry over between its strings, so a "["
        // left open in one string still affects digits in the next.
        uint32_t previous = ' ';
        bool markup_open = false;
        for (const auto& text : record.strings) {
            // The whole string is checked first, because the loop below moves on by the length the
            // decoder returns and needs that to be positive.
            if (!mb_utf8_valid(text.data(), text.size())) {
                error = "label " + record.label + " is not UTF-8";
                return false;
            }
            std::string bytes;
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            size_t pos = 0;
            while (pos < text.size()) {
                uint32_t cp = 0;
                const int n = mb_utf8_decode_one(p + pos, text.size() - pos, &cp);
                pos += static_cast<size_t>(n);
                // Brackets are not counted, so the first "]" ends the markup however many were
                // opened.
                if (cp == '[') markup_open = true;
                if (cp == ']') markup_open = false;
                const int b = Encode(language, cp, markup_open, previous);
                if (b < 0) {
                    error = "label " + record.label + " has a character the " +
                            std::string(language) + " book font lacks";
                    return false;
                }
                bytes += static_cast<char>(b);
                previous = cp;
            }
            converted.strings.push_back(std::move(bytes));
        }
        // A record is added only after all its strings have converted, so out never holds half a
        // record.
        out.push_back(std::move(converted));
    }
    return true;
}

}  // namespace mb
