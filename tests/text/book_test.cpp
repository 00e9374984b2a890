/*
 * Checks a book's whole path: a script is deciphered and parsed into labelled records, texts
 * change between UTF-8 and the bytes of a language's book font, a tab-separated pack carries
 * translations, and ComposeBook merges them into a new enciphered script. Records keep their order
 * and may repeat a label, so round trips compare whole lists. Tables of cases fix the exact error
 * wording, and several composition tests read the output back through Parse.
 */
#include <gtest/gtest.h>

#include "text/book_encoding.h"
#include "text/book_pack.h"
#include "text/book_script.h"
#include "text/composed_book.h"

namespace {

using mb::BookRecord;
using Records = std::vector<BookRecord>;

TEST(BookCipher, MasksByOffset) {
    // The mask is an XOR with 255 minus the offset, modulo 256: 0x61 ^ 0xFF = 0x9E, 0x62 ^ 0xFE =
    // 0x9C, 0x63 ^ 0xFD = 0x9E. XOR undoes itself, so one function both scrambles and unscrambles.
    EXPECT_EQ(mb::BookCipher("abc"), "\x9E\x9C\x9E");
    EXPECT_EQ(mb::BookCipher(""), "");
    const std::string data(600, 'x');
    const std::string once = mb::BookCipher(data);
    EXPECT_EQ(mb::BookCipher(once), data);
    // The mask starts over at offset 256 and is zero at 255, where 'x' passes unchanged.
    EXPECT_EQ(once[256], once[0]);
    EXPECT_EQ(static_cast<unsigned char>(once[255]), 'x');
}

TEST(BookScript, Parses) {
    Records records;
    std::string error = "kept";
    // Semicolons, braces and line breaks are plain text inside quotes. In J the inner quotes drop
    // out with one of the two spaces around the first, which leaves one string. EOT ends the
    // script only as a whole word in capitals, so EOTX and eot are labels, and the bytes after it
    // cause no error.
    ASSERT_TRUE(mb::ParseBookScript(
        "; header comment\r\n"
        "INTRO_1 {\r\n   \"one; two {x}\"\r\n ; a comment\n   \"multi\nline\"\r\n}\r\n"
        "Empty{}\n"
        "Q { \"\" }\n"
        "J { \"one two \" three\" four\" }\n"
        "EOTX { }\neot {}\n"
        "EOT\n\x01\xFFgarbage {",
        records, error));
    EXPECT_EQ(error, "kept");
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].label, "INTRO_1");
    EXPECT_EQ(records[0].strings, (std::vector<std::string>{"one; two {x}", "multi\nline"}));
    EXPECT_TRUE(records[1].strings.empty());
    EXPECT_EQ(records[2].strings, std::vector<std::string>{""});
    EXPECT_EQ(records[3].strings, std::vector<std::string>{"one two three four"});
    EXPECT_EQ(records[4].label, "EOTX");
    EXPECT_EQ(records[5].label, "eot");
    ASSERT_TRUE(mb::ParseBookScript("A{\"x\"}", records, error));  // no end marker
}

TEST(BookScript, Errors) {
    // Input that ends inside a quote is an unclosed string; input that ends after one, even in a
    // comment, is an unclosed label. A script without records is an error, with or without EOT.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"EOT", "the book script has no records"},
        {"  ; only a comment\n\n", "the book script has no records"},
        {"", "the book script has no records"},
        {"A \"x\"", "label A has no brace"},
        {"A", "label A has no brace"},
        {"{ }", "the book script has a character that starts no label"},
        {"A { \"x\"", "label A is not closed"},
        {"A { \"x\" ; runs off", "label A is not closed"},
        {"A { \"x", "label A has an unclosed string"},
        {"A { text \"x\" }", "label A has unquoted text"},
        {"A { \"x\" tail }", "label A has unquoted text"},
    };
    for (const auto& c : cases) {
        Records records;
        std::string error;
        EXPECT_FALSE(mb::ParseBookScript(c.script, records, error)) << c.script;
        EXPECT_EQ(error, c.message) << c.script;
    }
}

TEST(BookScript, FormatAndRoundTrip) {
    EXPECT_EQ(mb::FormatBookScript({{"A", {"x", ""}}}),
              "A {\r\n   \"x\"\r\n   \"\"\r\n}\r\n\r\nEOT\r\n");
    // This output does not parse back: ParseBookScript refuses a script without records.
    EXPECT_EQ(mb::FormatBookScript({}), "EOT\r\n");
    const Records records = {{"A", {"x", ""}}, {"B_2", {}}, {"A", {"multi\r\nline; {}"}}};
    Records back;
    std::string error;
    ASSERT_TRUE(mb::ParseBookScript(mb::FormatBookScript(records), back, error)) << error;
    EXPECT_EQ(back, records);
}

// Decodes one text as the sole string of a record L. Failure returns a fixed marker, since an
// empty string could be a real result, and only then is error written.
std::string ToUtf8(const char* language, const std::string& bytes, std::string* error = nullptr) {
    Records out;
    std::string e;
    if (!mb::BookToUtf8(language, {{"L", {bytes}}}, out, e)) {
        if (error) *error = e;
        return "<fail>";
    }
    return out[0].strings[0];
}

// All texts go into one record because the French digit rule carries its state from text to text;
// which picks the one to return.
std::string FromUtf8(const char* language, const std::vector<std::string>& texts,
                     std::string* error = nullptr, size_t which = 0) {
    Records out;
    std::string e;
    if (!mb::BookFromUtf8(language, {{"L", texts}}, out, e)) {
        if (error) *error = e;
        return "<fail>";
    }
    return out[0].strings[which];
}

TEST(BookEncoding, Languages) {
    for (const char* tag : {"en", "fr", "de", "pt-BR"}) EXPECT_TRUE(mb::HasBookEncoding(tag));
    for (const char* tag : {"pt", "PT-BR", "ru", ""}) EXPECT_FALSE(mb::HasBookEncoding(tag));
    Records out;
    std::string error;
    EXPECT_FALSE(mb::BookToUtf8("es", {}, out, error));
    EXPECT_EQ(error, "no book encoding for es");
    EXPECT_FALSE(mb::BookFromUtf8("ru", {}, out, error));
    EXPECT_EQ(error, "no book encoding for ru");
    EXPECT_TRUE(mb::BookToUtf8("en", {}, out, error));
}

TEST(BookEncoding, Decoding) {
    // Some ASCII codes draw other letters: in Portuguese 0x24 is á and 0x2F is ó. French reads
    // 0xE1 and 0xE2 as the digits 1 and 2. German reads both 0x9B and 0xE1 as ß but encodes ß as
    // 0xE1, so 0x9B does not come back unchanged.
    struct Case {
        const char* language;
        std::string bytes;
        std::string utf8;  // empty: fails
    } cases[] = {
        {"en", "\x82", ""},
        {"en", "a\t\r\n\x01", "a\t\r\n\x01"},
        {"fr", "\xE1\xE2", "12"},
        {"fr", "\x82", "\xC3\xA9"},
        {"de", "\x9B\xE1", "\xC3\x9F\xC3\x9F"},
        {"de", "\x8B", ""},
        {"pt-BR", "\x24", "\xC3\xA1"},
        {"pt-BR", "\x81", "\xC3\xBC"},
        {"pt-BR", "\x40\x2F", "\xC3\x89\xC3\xB3"},
        {"pt-BR", "\x82", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string got = ToUtf8(c.language, c.bytes, &error);
        if (c.utf8.empty()) {
            EXPECT_EQ(got, "<fail>") << c.language;
            EXPECT_EQ(error,
                      "label L has a byte the " + std::string(c.language) + " book font lacks");
        } else {
            EXPECT_EQ(got, c.utf8) << c.language;
        }
    }
}

TEST(BookEncoding, Encoding) {
    // French digits stay ASCII inside square brackets and straight after a capital: in A12 the 1
    // stays, while the 2 follows a digit and becomes 0xE2. French ß becomes 0xE1, which decodes as
    // 1. Portuguese refuses $ and / because their codes draw á and ó.
    struct Case {
        const char* language;
        std::string utf8;
        std::string bytes;  // empty: lacks a character
    } cases[] = {
        {"en", "\xC3\xA9", ""},
        {"en", "tab\tcr\rlf\n", "tab\tcr\rlf\n"},
        {"fr", "12", "\xE1\xE2"},
        {"fr", "[CURSORAT 12 34]", "[CURSORAT 12 34]"},
        {"fr", "[X]12", "[X]\xE1\xE2"},
        {"fr", "A12", "A1\xE2"},
        {"fr", "\xC3\x9F", "\xE1"},
        {"de", "\xC3\x9F", "\xE1"},
        {"de", "\xC3\xA4", "\x84"},
        {"de", "\xC3\xAF", ""},
        {"pt-BR", "\xC3\xA1", "\x24"},
        {"pt-BR", "$", ""},
        {"pt-BR", "/", ""},
        {"pt-BR", "\xC3\xBC", "\x81"},
        {"pt-BR", "a.b!", "a.b!"},
        {"de", "\"", ""},
        {"fr", "\xF0\x9F\x98\x80", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string got = FromUtf8(c.language, {c.utf8}, &error);
        if (c.bytes.empty()) {
            EXPECT_EQ(got, "<fail>") << c.language << " " << c.utf8;
            EXPECT_EQ(error, "label L has a character the " + std::string(c.language) +
                                 " book font lacks");
        } else {
            EXPECT_EQ(got, c.bytes) << c.language << " " << c.utf8;
        }
    }
    std::string error;
    EXPECT_EQ(FromUtf8("fr", {"ok", "\x80"}, &error), "<fail>");
    EXPECT_EQ(error, "label L is not UTF-8");
}

TEST(BookEncoding, FrenchDigitStateSpansTheTextsOfARecord) {
    // A text ending in a capital keeps the next text's opening digit in ASCII.
    EXPECT_EQ(FromUtf8("fr", {"A", "1"}, nullptr, 1), "1");
    EXPECT_EQ(FromUtf8("fr", {"[open", "1]2"}, nullptr, 1), "1]\xE2");
    // The next record starts afresh: after a space, no markup open.
    Records out;
    std::string error;
    // Record A ends with markup open and a capital last; either would keep the 1 in ASCII if it
    // carried over.
    ASSERT_TRUE(mb::BookFromUtf8("fr", {{"A", {"[B"}}, {"C", {"1"}}}, out, error));
    EXPECT_EQ(out[1].strings[0], "\xE1");
}

TEST(BookPack, FormatParseRoundTrip) {
    const Records records = {{"A", {"t\tl\nc\rb\\", ""}}, {"A", {}}, {"B", {"caf\xC3\xA9"}}};
    const std::string text = mb::FormatBookPack(records);
    EXPECT_NE(text.find("P\tt\\tl\\nc\\rb\\\\\n"), std::string::npos);
    Records back;
    std::string error;
    ASSERT_TRUE(mb::ParseBookPack(text, back, error)) << error;
    EXPECT_EQ(back, records);
    EXPECT_EQ(mb::FormatBookPack({}), std::string(mb::kBookHeader) + "\n");
}

TEST(BookPack, ParseRules) {
    const std::string h = std::string(mb::kBookHeader) + "\n";
    // The header must match exactly, without a byte order mark or trailing space, though CRLF
    // endings are accepted. Blank lines are skipped. A P line needs an L line before it, and both
    // need a tab behind the letter.
    struct Case {
        std::string text;
        const char* message;  // null: parses
    } cases[] = {
        {h, "the book text is empty"},
        {h + "\n\n", "the book text is empty"},
        {"", "not a book text file"},
        {"\xEF\xBB\xBF" + h + "L\tA\n", "not a book text file"},
        {std::string(mb::kBookHeader) + " \nL\tA\n", "not a book text file"},
        {std::string(mb::kBookHeader) + "\r\nL\tA\r\nP\t\r\n", nullptr},
        {h + "L\t\n", "a book text line is malformed"},
        {h + "L\n", "a book text line is malformed"},
        {h + "P\tx\n", "a book text line is malformed"},
        {h + "L\tA\nQ\tx\n", "a book text line is malformed"},
        {h + "L\tA\nPx\n", "a book text line is malformed"},
        {h + "L\tA\nP\t\\\xC3\n", "a book text line is not UTF-8"},
    };
    for (const auto& c : cases) {
        Records records;
        std::string error;
        const bool ok = mb::ParseBookPack(c.text, records, error);
        if (c.message) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(error, c.message) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text << ": " << error;
        }
    }
    Records records;
    std::string error;
    // An unknown escape yields the character itself, and a backslash that ends a line stands for
    // itself; neither is an error.
    ASSERT_TRUE(mb::ParseBookPack(h + "L\tA\nP\t\\x\nP\tend\\\nP\t\n", records, error));
    EXPECT_EQ(records[0].strings, (std::vector<std::string>{"x", "end\\", ""}));
}

// T1 appears twice with different texts, so that a match by label alone would show. The result is
// enciphered, as ComposeBook takes it.
std::string GameScript() {
    return mb::BookCipher(
        "; the game's own script\r\n"
        "T1 {\r\n  \"first\"\r\n}\r\n"
        "T1 { \"second\" }\r\n"
        "T2 { \"two\" \"texts\" }\r\n"
        "EOT\r\n");
}

Records Parse(const std::string& scrambled) {
    Records records;
    std::string error;
    // ASSERT_TRUE would not compile here, since it returns without a value.
    EXPECT_TRUE(mb::ParseBookScript(mb::BookCipher(scrambled), records, error)) << error;
    return records;
}

TEST(ComposedBook, MatchesLabelsByOccurrence) {
    std::string out = "old";
    mb::GameTextResult result;
    std::string error;
    // The nth translation of a label goes to the nth record with that label. Only one T1 is given,
    // so the second keeps its text; the second T2 and NOPE match no record and are dropped. The
    // empty T2 counts as translated and clears the record's strings.
    ASSERT_TRUE(mb::ComposeBook(
        GameScript(), "de",
        {{"T1", {"erste \xC3\x9F"}}, {"T2", {}}, {"T2", {"unused"}}, {"NOPE", {"x"}}}, out, result,
        error))
        << error;
    EXPECT_EQ(result.translated, 2);
    EXPECT_EQ(result.kept, 1);
    const Records records = Parse(out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].strings, std::vector<std::string>{"erste \xE1"});
    EXPECT_EQ(records[1].strings, std::vector<std::string>{"second"});
    EXPECT_TRUE(records[2].strings.empty());
}

TEST(ComposedBook, EmptyTranslationsGiveTheNormalisedScript) {
    std::string out;
    mb::GameTextResult result;
    std::string error;
    // ru has no book encoding, but with no translation to encode that is no error. The script is
    // still parsed and formatted anew, so its comment goes.
    ASSERT_TRUE(mb::ComposeBook(GameScript(), "ru", {}, out, result, error)) << error;
    EXPECT_EQ(result.translated, 0);
    EXPECT_EQ(result.kept, 3);
    EXPECT_EQ(mb::BookCipher(out), mb::FormatBookScript(Parse(GameScript())));

    ASSERT_TRUE(mb::ComposeBook(GameScript(), "en", Parse(GameScript()), out, result, error));
    EXPECT_EQ(result.translated, 3);
    EXPECT_EQ(mb::BookCipher(out), mb::FormatBookScript(Parse(GameScript())));
}

TEST(ComposedBook, Failures) {
    std::string out = "untouched";
    mb::GameTextResult result;
    std::string error;
    EXPECT_FALSE(mb::ComposeBook(mb::BookCipher("{"), "de", {{"T1", {"x"}}}, out, result, error));
    EXPECT_EQ(error, "the book script has a character that starts no label");
    EXPECT_EQ(result.translated + result.kept, 0);
    // An English stand-in with a slash fails a Portuguese composition.
    EXPECT_FALSE(mb::ComposeBook(GameScript(), "pt-BR", {{"T2", {"a/b"}}}, out, result, error));
    EXPECT_EQ(error, "label T2 has a character the pt-BR book font lacks");
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(mb::ComposeBook(GameScript(), "ru", {{"T2", {"x"}}}, out, result, error));
    EXPECT_EQ(error, "no book encoding for ru");
}

TEST(ComposedBook, TextsLongerThanTheGameReadsKeepTheGameText) {
    std::string out;
    mb::GameTextResult result;
    std::string error;
    const std::string longest(250, 'a');  // with three spaces and two quotes: 255
    // The first T1 fills 255 bytes exactly. The second makes 256, so the game's text stays and
    // counts as kept, along with T2, instead of failing the call.
    ASSERT_TRUE(mb::ComposeBook(GameScript(), "fr", {{"T1", {longest}}, {"T1", {longest + "a"}}},
                                out, result, error));
    EXPECT_EQ(result.translated, 1);
    EXPECT_EQ(result.kept, 2);
    const Records records = Parse(out);
    EXPECT_EQ(records[0].strings[0], longest);
    EXPECT_EQ(records[1].strings[0], "second");
    // A text of two lines fits when each line does.
    const std::string two_lines = std::string(240, 'b') + "\r\n" + std::string(254, 'c');
    ASSERT_TRUE(mb::ComposeBook(GameScript(), "fr", {{"T2", {two_lines}}}, out, result, error));
    EXPECT_EQ(result.translated, 1);
    EXPECT_FALSE(mb::BookTextFitsLines(std::string(240, 'b') + "\r\n" + std::string(255, 'c')));
    EXPECT_TRUE(mb::BookTextFitsLines(""));
    // Every line of the composed script fits the game's 255-byte line.
    const std::string plain = mb::BookCipher(out);
    size_t start = 0;
    for (size_t cr = plain.find('\r'); cr != std::string::npos; cr = plain.find('\r', start)) {
        EXPECT_LE(cr - start, 255u);
        start = cr + 2;
    }
}

}  // namespace
