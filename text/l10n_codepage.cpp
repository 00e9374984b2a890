/*
 * Converts between UTF-8 and the 8-bit code pages selected by a language tag, and matches tags to
 * languages. Conversion to UTF-8 runs byte by byte through mb_l10n_decode; the way back goes
 * through mb_utf8_decode_one and mb_l10n_encode, and either one stops at the first character its
 * page lacks. The functions that fill a buffer end it with a NUL, return the length without it,
 * and return kFail when the text does not fit, possibly after writing part of it. The only shared
 * state is constant tables.
 */
#include "text/l10n_codepage.h"

#include <cstring>

// The French name is split into two literals because a hex escape swallows every hex digit after
// it, and the "a" of "ais" is one.
const mb_l10n_language_info mb_l10n_languages[mb_l10n_language_count] = {
    {"en", "English", "English"},
    {"pt-BR", "Brazilian Portuguese", "Portugu\xC3\xAAs (Brasil)"},
    {"fr", "French",
     "Fran\xC3\xA7"
     "ais"},
    {"de", "German", "Deutsch"},
    {"ru", "Russian", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
    {"es", "Spanish", "Espa\xC3\xB1ol"},
    {"it", "Italian", "Italiano"},
};

namespace {

// Only bytes from 0x80 up are listed, since ASCII is handled before the lookup. The same byte can
// differ between pages: 0x84 is U+00E4 here but U+00E3 in kPortuguese.
constexpr mb_l10n_code_pair kFrench[] = {
    {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4},
    {0x85, 0xE0}, {0x87, 0xE7}, {0x88, 0xEA}, {0x8A, 0xE8}, {0x8B, 0xEF},
    {0x8C, 0xEE}, {0x8E, 0xC4}, {0x93, 0xF4}, {0x94, 0xF6}, {0x96, 0xFB},
    {0x97, 0xF9}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x9C, 0xA3}, {0xE1, 0xDF},
};

// Order matters here: 0x9B and 0xE1 both decode to U+00DF, and encoding takes the first match, so
// U+00DF is written as 0x9B.
constexpr mb_l10n_code_pair kGerman[] = {
    {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4}, {0x85, 0xE0},
    {0x87, 0xE7}, {0x88, 0xEA}, {0x8A, 0xE8}, {0x8E, 0xC4}, {0x94, 0xF6}, {0x99, 0xD6},
    {0x9A, 0xDC}, {0x9B, 0xDF}, {0x9C, 0xA3}, {0xE1, 0xDF},
};

constexpr mb_l10n_code_pair kPortuguese[] = {
    {0x80, 0xC7}, {0x81, 0xE1}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE3}, {0x85, 0xE0},
    {0x87, 0xE7}, {0x88, 0xEA}, {0x8A, 0xE8}, {0x8C, 0xED}, {0x8E, 0xC3}, {0x93, 0xF4},
    {0x94, 0xF5}, {0x96, 0xF3}, {0x97, 0xFA}, {0x99, 0xD5}, {0x9A, 0xC1}, {0x9C, 0xA3},
};

// k_codecs repeats these sizes by hand and lookups stop at its counts. When a table changes,
// update the assert and the count together.
static_assert(sizeof(kFrench) / sizeof(kFrench[0]) == 20);
static_assert(sizeof(kGerman) / sizeof(kGerman[0]) == 16);
static_assert(sizeof(kPortuguese) / sizeof(kPortuguese[0]) == 18);

// English has a codec with no pairs, so it converts plain ASCII and refuses the rest. Languages
// absent from this list, such as "ru", have no codec, and their conversions fail on the first
// character.
const mb_l10n_codec k_codecs[4] = {
    {"en", nullptr, 0},
    {"fr", kFrench, 20},
    {"de", kGerman, 16},
    {"pt-BR", kPortuguese, 18},
};

const mb_l10n_codec* CodecFor(const char* tag) {
    if (!tag) return nullptr;
    for (const auto& codec : k_codecs) {
        if (std::strcmp(codec.tag, tag) == 0) return &codec;
    }
    return nullptr;
}

// Accepts LF and the printable range only; tab, CR, DEL and NUL are refused. Refusing NUL is what
// lets mb_l10n_decode use 0 as its failure value.
bool IsPlainAscii(uint32_t c) {
    return c == 0x0A || (c >= 0x20 && c <= 0x7E);
}

// Distinct from 0, which is the valid result for an empty text.
const size_t kFail = static_cast<size_t>(-1);

}  // namespace

const mb_l10n_language_info* mb_l10n_language(const char* tag) {
    if (!tag) return nullptr;
    for (const auto& info : mb_l10n_languages) {
        if (std::strcmp(info.tag, tag) == 0) return &info;
    }
    return nullptr;
}

// Reduces a locale to a tag of the language table. Whatever begins with "pt" becomes "pt-BR"; the
// others need an end, '-' or '_' after the two letters, so "en-US" gives "en" and "eng" gives
// null. Letter case must match.
const char* mb_l10n_code_for_tag(const char* tag) {
    if (!tag || !*tag) return nullptr;
    if (tag[0] == 'p' && tag[1] == 't') return "pt-BR";
    static const char* const kCodes[] = {"en", "fr", "de", "ru", "es", "it"};
    for (const char* code : kCodes) {
        if (tag[0] == code[0] && tag[1] == code[1] &&
            (tag[2] == '\0' || tag[2] == '-' || tag[2] == '_')) {
            return code;
        }
    }
    return nullptr;
}

int mb_l10n_has_codec(const char* tag) {
    return CodecFor(tag) ? 1 : 0;
}

int mb_l10n_decode(const char* tag, uint8_t byte) {
    const mb_l10n_codec* codec = CodecFor(tag);
    if (!codec) return 0;
    if (byte < 0x80) return IsPlainAscii(byte) ? byte : 0;
    for (int32_t i = 0; i < codec->count; ++i) {
        if (codec->pairs[i].byte == byte) return codec->pairs[i].code_point;
    }
    return 0;
}

// Returns the byte, or -1 for an unknown tag or a character outside the page.
int mb_l10n_encode(const char* tag, uint32_t code_point) {
    const mb_l10n_codec* codec = CodecFor(tag);
    if (!codec) return -1;
    if (code_point < 0x80) return IsPlainAscii(code_point) ? static_cast<int>(code_point) : -1;
    for (int32_t i = 0; i < codec->count; ++i) {
        if (codec->pairs[i].code_point == code_point) return codec->pairs[i].byte;
    }
    return -1;
}

// The lead byte gives the length and the first bits, and each continuation byte adds six more. For
// C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9. The code point is stored only on success.
int mb_utf8_decode_one(const unsigned char* p, size_t n, uint32_t* code_point) {
    if (n == 0) return 0;
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    int len;
    uint32_t value;
    uint32_t min;
    if (lead >= 0xC0 && lead <= 0xDF) {
        len = 2, value = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, value = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        len = 4, value = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<size_t>(len) > n) return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // min rejects overlong forms: C0 80 would decode to 0, below the 0x80 a two-byte sequence must
    // reach. Surrogates and values past the Unicode limit fail too.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return len;
}

// An empty text is valid.
int mb_utf8_valid(const void* data, size_t len) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t pos = 0;
    while (pos < len) {
        uint32_t cp;
        const int n = mb_utf8_decode_one(p + pos, len - pos, &cp);
        if (n == 0) return 0;
        pos += static_cast<size_t>(n);
    }
    return 1;
}

size_t mb_l10n_to_utf8(const char* tag, const void* src, size_t src_len, char* out,
                       size_t out_cap) {
    const auto* s = static_cast<const unsigned char*>(src);
    size_t used = 0;
    for (size_t i = 0; i < src_len; ++i) {
        const int cp = mb_l10n_decode(tag, s[i]);
        if (cp == 0) return kFail;
        unsigned char buf[3];
        size_t n;
        // The inverse of mb_utf8_decode_one: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
        // Three bytes are enough because the tables hold 16-bit code points.
        if (cp < 0x80) {
            buf[0] = static_cast<unsigned char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            buf[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            buf[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 2;
        } else {
            buf[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            n = 3;
        }
        // The >= reserves one byte for the NUL: a two-byte character needs a capacity of at least
        // 3.
        if (used + n >= out_cap) return kFail;
        std::memcpy(out + used, buf, n);
        used += n;
    }
    // Reached with no capacity only when the source is empty, where the loop made no check;
    // without this the NUL would land outside the buffer.
    if (out_cap == 0) return kFail;
    out[used] = '\0';
    return used;
}

size_t mb_l10n_from_utf8(const char* tag, const char* text, char* out, size_t out_cap) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t len = std::strlen(text);
    size_t pos = 0;
    size_t used = 0;
    while (pos < len) {
        uint32_t cp;
        const int n = mb_utf8_decode_one(p + pos, len - pos, &cp);
        if (n == 0) return kFail;
        pos += static_cast<size_t>(n);
        const int byte = mb_l10n_encode(tag, cp);
        if (byte < 0) return kFail;
        // Zero capacity is tested first because out_cap - 1 would wrap around to a huge value.
        if (out_cap == 0 || used >= out_cap - 1) return kFail;
        out[used++] = static_cast<char>(byte);
    }
    if (out_cap == 0) return kFail;
    out[used] = '\0';
    return used;
}

// Unlike Escaped in the interface text code, this also escapes CR. The source must end with a NUL.
size_t mb_l10n_escape(const char* src, char* dst, size_t dst_cap) {
    size_t used = 0;
    for (const char* p = src; *p; ++p) {
        char esc = 0;
        switch (*p) {
            case '\t':
                esc = 't';
                break;
            case '\n':
                esc = 'n';
                break;
            case '\r':
                esc = 'r';
                break;
            case '\\':
                esc = '\\';
                break;
            default:
                break;
        }
        if (esc) {
            // Both characters of an escape and the NUL must fit, so an escape is never cut in
            // half.
            if (used + 2 >= dst_cap) return kFail;
            dst[used++] = '\\';
            dst[used++] = esc;
        } else {
            if (used + 1 >= dst_cap) return kFail;
            dst[used++] = *p;
        }
    }
    if (dst_cap == 0) return kFail;
    dst[used] = '\0';
    return used;
}
