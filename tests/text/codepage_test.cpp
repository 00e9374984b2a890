/*
 * Pins down the conversions between UTF-8 and the single-byte code pages of the game's languages,
 * along with the language table, tag matching, UTF-8 check and escaping around them. The tests
 * call the functions directly and share no state. Single characters go through decode, which gives
 * 0 for a byte without a character, and encode, which gives -1 for a character without a byte. The
 * whole-string calls fill a caller's buffer and return the length without the terminator, or
 * kFail.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/l10n_codepage.h"

namespace {

// Zero cannot signal failure, because empty input with room for the terminator succeeds with
// length 0.
const size_t kFail = static_cast<size_t>(-1);

TEST(CodePage, LanguageTable) {
    // Stops the test on a wrong count, since the loop below reads seven rows by index.
    ASSERT_EQ(mb_l10n_language_count, 7);
    const char* tags[] = {"en", "pt-BR", "fr", "de", "ru", "es", "it"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(mb_l10n_languages[i].tag, tags[i]);
    EXPECT_STREQ(mb_l10n_language("pt-BR")->native_name, "Portugu\xC3\xAAs (Brasil)");
    EXPECT_STREQ(mb_l10n_language("de")->english_name, "German");
    EXPECT_EQ(mb_l10n_language("DE"), nullptr);
    EXPECT_EQ(mb_l10n_language(nullptr), nullptr);
}

TEST(CodePage, DecodeAndEncodeDifferPerLanguage) {
    // Two German bytes decode to ß (U+00DF), so encoding must pick one and picks 0x9B. French
    // encodes ß to 0xE1, and Brazilian Portuguese has no byte for it.
    EXPECT_EQ(mb_l10n_decode("de", 0x9B), 0xDF);
    EXPECT_EQ(mb_l10n_decode("de", 0xE1), 0xDF);
    EXPECT_EQ(mb_l10n_encode("de", 0xDF), 0x9B);
    EXPECT_EQ(mb_l10n_encode("fr", 0xDF), 0xE1);
    EXPECT_EQ(mb_l10n_encode("pt-BR", 0xDF), -1);
    EXPECT_EQ(mb_l10n_decode("pt-BR", 0x81), 0xE1);
    EXPECT_EQ(mb_l10n_decode("fr", 0x81), 0xFC);
    EXPECT_EQ(mb_l10n_decode("en", 0x82), 0);
    // Russian and Spanish have rows in the language table but no codec, so even a plain A does not
    // convert.
    EXPECT_EQ(mb_l10n_decode("ru", 0x41), 0);
    EXPECT_EQ(mb_l10n_encode("es", 0x41), -1);
    EXPECT_EQ(mb_l10n_decode(nullptr, 0x41), 0);
    EXPECT_EQ(mb_l10n_encode(nullptr, 0x41), -1);
    EXPECT_EQ(mb_l10n_decode("fr", 0x8B), 0xEF);
    EXPECT_EQ(mb_l10n_decode("de", 0x8B), 0);
    // Line feed decodes to itself, while tab and 0x7F decode to nothing and carriage return has no
    // byte.
    for (const char* tag : {"en", "fr", "de", "pt-BR"}) {
        EXPECT_EQ(mb_l10n_decode(tag, '\n'), '\n') << tag;
        EXPECT_EQ(mb_l10n_decode(tag, '\t'), 0) << tag;
        EXPECT_EQ(mb_l10n_decode(tag, 0x7F), 0) << tag;
        EXPECT_EQ(mb_l10n_encode(tag, '\r'), -1) << tag;
        EXPECT_EQ(mb_l10n_encode(tag, 'A'), 'A') << tag;
    }
}

TEST(CodePage, EveryPairRoundTripsExceptTheSecondGermanSharpS) {
    for (const char* tag : {"fr", "de", "pt-BR"}) {
        for (int b = 0x80; b < 0x100; ++b) {
            const int cp = mb_l10n_decode(tag, static_cast<uint8_t>(b));
            // An unassigned byte has no character to convert back.
            if (cp == 0) continue;
            const int back = mb_l10n_encode(tag, static_cast<uint32_t>(cp));
            if (std::string(tag) == "de" && b == 0xE1) {
                EXPECT_EQ(back, 0x9B);
            } else {
                EXPECT_EQ(back, b) << tag << " " << b;
            }
        }
    }
}

TEST(CodePage, HasCodecAndCodeForTag) {
    EXPECT_EQ(mb_l10n_has_codec("pt-BR"), 1);
    EXPECT_EQ(mb_l10n_has_codec("ru"), 0);
    EXPECT_EQ(mb_l10n_has_codec(nullptr), 0);
    // A language code must be followed by the end of the tag or a separator, so "eng" and "french"
    // match nothing. Portuguese is looser: "ptx" still gives "pt-BR". Matching is case-sensitive.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"pt", "pt-BR"},    {"pt-PT", "pt-BR"}, {"pt_BR", "pt-BR"},  {"ptx", "pt-BR"},
                 {"en_US", "en"},    {"de-AT", "de"},    {"fr_CA", "fr"},     {"it", "it"},
                 {"eng", nullptr},   {"EN", nullptr},    {"french", nullptr}, {"", nullptr},
                 {nullptr, nullptr}, {"fr-FR", "fr"},    {"ru", "ru"}};
    for (const auto& c : cases) {
        const char* got = mb_l10n_code_for_tag(c.in);
        if (c.out) {
            ASSERT_NE(got, nullptr) << c.in;
            EXPECT_STREQ(got, c.out) << c.in;
        } else {
            EXPECT_EQ(got, nullptr) << (c.in ? c.in : "(null)");
        }
    }
}

TEST(CodePage, Utf8Validator) {
    // The rejected cases include a stray continuation byte, a cut sequence, overlong forms (C0 80,
    // E0 9F BF), a surrogate (ED A0 80 is U+D800) and a value past U+10FFFF (F4 90 80 80). An
    // embedded NUL is valid because the length is passed separately.
    struct Case {
        std::string bytes;
        int valid;
    } cases[] = {
        {"", 1},
        {std::string("a\0b", 3), 1},
        {"\xC3\xA9", 1},
        {"\xF0\x9F\x98\x80", 1},
        {"\x80", 0},
        {"a\xC3", 0},
        {"\xF5\x80\x80\x80", 0},
        {"\xC0\x80", 0},
        {"\xED\xA0\x80", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF4\x90\x80\x80", 0},
        {"\xC3\x41", 0},
        {"\xF8\x88\x80\x80\x80", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mb_utf8_valid(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
    }
}

TEST(CodePage, ToUtf8NeedsRoomForTheTerminator) {
    const char src[] = {'\x82', '!'};
    char out[8];
    // Byte 0x82 becomes the two bytes of é, so with "!" and the terminator the output needs 4
    // bytes, and 3 are too few.
    EXPECT_EQ(mb_l10n_to_utf8("fr", src, 2, out, 3), kFail);
    ASSERT_EQ(mb_l10n_to_utf8("fr", src, 2, out, 4), 3u);
    EXPECT_STREQ(out, "\xC3\xA9!");
    EXPECT_EQ(mb_l10n_to_utf8("fr", src, 0, out, 0), kFail);
    EXPECT_EQ(mb_l10n_to_utf8("fr", src, 0, out, 1), 0u);
    const char tab[] = {'a', '\t'};
    EXPECT_EQ(mb_l10n_to_utf8("fr", tab, 2, out, sizeof out), kFail);
    const char nul[] = {'a', '\0', 'b'};
    EXPECT_EQ(mb_l10n_to_utf8("fr", nul, 3, out, sizeof out), kFail);
    const char nl[] = {'a', '\n'};
    EXPECT_EQ(mb_l10n_to_utf8("de", nl, 2, out, sizeof out), 2u);
    EXPECT_EQ(mb_l10n_to_utf8("ru", "a", 1, out, sizeof out), kFail);
}

TEST(CodePage, FromUtf8) {
    char out[8];
    // The literal is split because \x9F followed directly by e would be read as one longer hex
    // escape. Seven UTF-8 bytes become six, as ß shrinks to one.
    ASSERT_EQ(mb_l10n_from_utf8("de",
                                "Stra\xC3\x9F"
                                "e",
                                out, sizeof out),
              6u);
    // Where char is signed, 0x9B would compare as a negative number without the cast.
    EXPECT_EQ(static_cast<unsigned char>(out[4]), 0x9B);
    EXPECT_EQ(mb_l10n_from_utf8("de", "\xC0\x80", out, sizeof out), kFail);
    EXPECT_EQ(mb_l10n_from_utf8("de", "\xED\xA0\x80", out, sizeof out), kFail);
    // Valid UTF-8, but the character has no German byte, so the whole call fails.
    EXPECT_EQ(mb_l10n_from_utf8("de", "\xF0\x9F\x98\x80", out, sizeof out), kFail);
    EXPECT_EQ(mb_l10n_from_utf8("de", "a\tb", out, sizeof out), kFail);
    EXPECT_EQ(mb_l10n_from_utf8("de", "abc", out, 3), kFail);
    EXPECT_EQ(mb_l10n_from_utf8("de", "abc", out, 4), 3u);
    EXPECT_EQ(mb_l10n_from_utf8("de", "", out, 0), kFail);
    EXPECT_EQ(mb_l10n_from_utf8("de", "", out, 1), 0u);
    EXPECT_EQ(mb_l10n_from_utf8("de", "\xC3", out, sizeof out), kFail);
}

TEST(CodePage, Escape) {
    char out[16];
    ASSERT_EQ(mb_l10n_escape("\\n", out, sizeof out), 3u);
    EXPECT_STREQ(out, "\\\\n");
    // Seven characters go in, and the tab, line feed and carriage return each grow to two, giving
    // 10.
    ASSERT_EQ(mb_l10n_escape("a\tb\nc\rd", out, sizeof out), 10u);
    EXPECT_STREQ(out, "a\\tb\\nc\\rd");
    ASSERT_EQ(mb_l10n_escape("\x01\xC3\xA9", out, sizeof out), 3u);
    EXPECT_EQ(mb_l10n_escape("\t", out, 2), kFail);
    EXPECT_EQ(mb_l10n_escape("\t", out, 3), 2u);
    EXPECT_EQ(mb_l10n_escape("", out, 0), kFail);
}

}  // namespace
