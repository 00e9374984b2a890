/*
 * Checks the text format behind interface packs: a header line, then one source and translation
 * per line, divided by a tab. Tests parse packs from memory, write them back with
 * FormatInterfaceText and parse the result again, or load them by language from installed packs.
 * Lines whose source starts with Phrase:: go to a separate phrase list; the rest become rows.
 * FormatConversions, also covered here, reduces a format string to a list of its conversions so
 * that two texts can be compared.
 */
#include "text/interface_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/fixtures.h"

namespace {

using mb::InterfaceText;

std::string Pack(const std::string& body) {
    return std::string(mb::kInterfaceHeader) + "\n" + body;
}

// The blank line is skipped, and only the first tab divides a line, so the translation of a keeps
// its second tab. Phrase: with one colon is an ordinary row. In the last row the escape n becomes
// a line break, an unknown escape such as r loses its backslash, and a lone backslash at the end
// of the line stays.
TEST(InterfaceText, ParsesRowsPhrasesAndEscapes) {
    InterfaceText t;
    std::string error = "untouched";
    ASSERT_TRUE(mb::ParseInterfaceText(
        Pack("Play\tJogar\n\nPhrase::Found \tEncontrado \na\tb\tc\nx\\s\ty\\s\n"
             "Phrase:\tcolon\nback\\\\\tline\\nbreak\\r\\\nPhrase::Play\tJogo\n"),
        t, error, mb::kInterfaceHeader));
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(t.rows[0].source, "Play");
    EXPECT_EQ(t.rows[1].translation, "b\tc");
    EXPECT_EQ(t.rows[2].source, "x ");
    EXPECT_EQ(t.rows[2].translation, "y ");
    EXPECT_EQ(t.rows[3].source, "Phrase:");
    EXPECT_EQ(t.rows[4].source, "back\\");
    EXPECT_EQ(t.rows[4].translation, "line\nbreakr\\");
    ASSERT_EQ(t.phrases.size(), 2u);
    EXPECT_EQ(t.phrases[0].source, "Found ");
    EXPECT_EQ(t.phrases[1].source, "Play");
}

// The header must be the exact first line: a trailing space, a byte order mark or a blank line
// before it is refused, while CRLF line ends are accepted. A pack needs at least one row, so one
// with phrases alone counts as empty. Duplicates are judged within rows or within phrases, so Play
// may appear once in each.
TEST(InterfaceText, Errors) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "the interface text is empty"},
        {std::string(mb::kInterfaceHeader) + " \nPlay\tJogar\n", "not an interface text file"},
        {"\xEF\xBB\xBF" + Pack("Play\tJogar\n"), "not an interface text file"},
        {"\n" + Pack("Play\tJogar\n"), "not an interface text file"},
        {Pack("\tx\n"), "an interface text line is malformed"},
        {Pack("Play\t\n"), "an interface text line is malformed"},
        {Pack("Play\n"), "an interface text line is malformed"},
        {Pack("Pl\xC3\tJ\n"), "an interface text line is not UTF-8"},
        {Pack("Play\tJ\xFF\n"), "an interface text line is not UTF-8"},
        {Pack("Phrase::\tx\n"), "an interface text is empty or listed twice"},
        {Pack("Play\ta\nPlay\tb\n"), "an interface text is empty or listed twice"},
        {Pack("Phrase::Found\ta\n"), "the interface text is empty"},
        {std::string(mb::kInterfaceHeader) + "\n", "the interface text is empty"},
        {Pack("Play\tJogar\n"), nullptr},
        {std::string(mb::kInterfaceHeader) + "\r\nPlay\tJogar\r\n", nullptr},
        {Pack("Play\ta\nPhrase::Play\tb\n"), nullptr},
    };
    for (const auto& c : cases) {
        InterfaceText t;
        std::string error;
        const bool ok = mb::ParseInterfaceText(c.text, t, error, mb::kInterfaceHeader);
        if (c.message) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(error, c.message) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text << ": " << error;
        }
    }
    InterfaceText t;
    std::string error;
    // The expected header is chosen by the caller, so a valid interface pack is refused where a
    // messages pack is wanted.
    EXPECT_FALSE(mb::ParseInterfaceText(Pack("Play\tJogar\n"), t, error, mb::kMessagesHeader));
    EXPECT_EQ(error, "not an interface text file");
}

TEST(InterfaceText, FormatRoundTrip) {
    InterfaceText t;
    // These values need care in the writer: an unescaped tab in the source would move the split, a
    // line break would end the row early, and the spaces at either end must not be trimmed.
    t.rows = {{"Play", "Jogar"}, {"tab\there", "line\nbreak\\"}, {" lead", "trail "}};
    t.phrases = {{"Found ", "Encontrado "}};
    const std::string text = mb::FormatInterfaceText(t);
    InterfaceText back;
    std::string error;
    ASSERT_TRUE(mb::ParseInterfaceText(text, back, error, mb::kInterfaceHeader)) << error;
    ASSERT_EQ(back.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.rows[i].source, t.rows[i].source);
        EXPECT_EQ(back.rows[i].translation, t.rows[i].translation);
    }
    ASSERT_EQ(back.phrases.size(), 1u);
    EXPECT_EQ(back.phrases[0].translation, "Encontrado ");
}

// Interface and messages packs are looked up separately: de has messages here but no interface, so
// only its interface load fails, and the error names the file.
TEST(InterfaceText, EmbeddedLoadersNameTheMissingPack) {
    mbtest::ScopedPacks packs({{"pt-BR.interface.txt", Pack("Play\tJogar\n")},
                               {"de.messages.txt", std::string(mb::kMessagesHeader) + "\nA\tB\n"}});
    InterfaceText t;
    std::string error;
    EXPECT_FALSE(mb::LoadEmbeddedInterface("de", t, error));
    EXPECT_EQ(error, "de.interface.txt is not part of the program");
    EXPECT_TRUE(mb::LoadEmbeddedInterface("pt-BR", t, error));
    EXPECT_EQ(t.rows.at(0).translation, "Jogar");
    EXPECT_TRUE(mb::LoadEmbeddedMessages("de", t, error));
    EXPECT_TRUE(mb::HasEmbeddedInterface("pt-BR"));
    EXPECT_FALSE(mb::HasEmbeddedInterface("de"));
}

// Each conversion is listed without its percent sign but with flags, width, precision and length,
// followed by a comma. A doubled percent sign adds nothing. In 50% done the space is read as a
// flag and the d as the conversion, giving a space, d and comma. A percent sign at the end gives
// an empty entry, so it still differs from a text without conversions.
TEST(InterfaceText, FormatConversions) {
    struct Case {
        const char* format;
        const char* list;
    } cases[] = {
        {"Found %d files in %s", "d,s,"},
        {"%5.1f%%", "5.1f,"},
        {"%-8lld", "-8lld,"},
        {"50% done", " d,"},
        {"ends in %", ","},
        {"no conversions", ""},
        {"%zu items", "zu,"},
        {"%l", "l,"},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::FormatConversions(c.format), c.list) << c.format;
}

}  // namespace
