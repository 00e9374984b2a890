/*
 * Tests how a language's book text, font cells and sprite cells are loaded from packs, laid over
 * the installed game files, and extracted from an installation. Most tests install a synthetic
 * pack table through ScopedPacks, which holds until the end of the test, then load an
 * EmbeddedGameText from it. Composition takes that text with the five files from Installed() and
 * fills a map of new files. Extraction goes the other way, reading the files out of a group file
 * on disk.
 */
#include "text/game_text.h"

#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "tests/text/text_packs.h"
#include "text/book_script.h"

namespace {

using mb::CellMap;
using mb::GameCell;

// Builds the bytes of one font glyph: 16-bit width and height, low byte first, then one byte per
// pixel. Block(2, 1, 7) is 02 00 01 00 07 07, the cell that the pack line "2, 1, 0707" describes.
std::string Block(uint16_t w, uint16_t h, char fill) {
    std::string b;
    mbtest::Put16(b, w);
    mbtest::Put16(b, h);
    b.append(size_t{w} * h, fill);
    return b;
}

TEST(EmbeddedGameText, WhichLanguagesHaveIt) {
    // ScopedPacks replaces the whole table, so English is found below because GameTextPacks
    // supplies it beside the requested language.
    mbtest::ScopedPacks packs(mbtest::GameTextPacks("de", "L\tT1\n", "", ""));
    EXPECT_TRUE(mb::HasEmbeddedGameText("de"));
    EXPECT_TRUE(mb::HasEmbeddedGameText("en"));
    for (const char* tag : {"ru", "es", "it", "", "fr"}) {
        EXPECT_FALSE(mb::HasEmbeddedGameText(tag)) << tag;
        mb::EmbeddedGameText text;
        std::string error;
        EXPECT_FALSE(mb::LoadEmbeddedGameText(tag, text, error));
        EXPECT_EQ(error, "no " + std::string(tag) + " game text is part of the program");
    }
}

TEST(EmbeddedGameText, LanguageOverEnglishBase) {
    // The German pack has T2 and EXTRA but no T1. Its font line gives the font, cell number,
    // width, height and pixels in hex.
    mbtest::ScopedPacks packs(mbtest::GameTextPacks("de", "L\tT2\nP\tzwei\nL\tEXTRA\nP\tneu\n",
                                                    "G\tBOOKFONT\t1\t2\t1\t0707\n",
                                                    "S\tCOMPASS\t0\t\n"));
    mb::EmbeddedGameText text;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedGameText("de", text, error)) << error;
    ASSERT_EQ(text.books.size(), 2u);
    EXPECT_EQ(text.books[1].label, "EXTRA");  // a label the English pack lacks is kept
    // English records are kept apart and only for labels the language lacks: T1 is here, while T2
    // has its German text.
    ASSERT_EQ(text.english_books.size(), 1u);
    EXPECT_EQ(text.english_books[0].label, "T1");
    EXPECT_EQ(text.fonts.size(), 2u);
    EXPECT_EQ(text.fonts.at({"BOOKFONT", 1}).bytes, Block(2, 1, 7));
    // The German pack does not mention this cell, so it comes from the English base.
    EXPECT_EQ(text.fonts.at({"MENUFONT", 0}).bytes, Block(1, 1, 6));
    EXPECT_FALSE(text.sprites.at({"COMPASS", 0}).present);  // empty record field empties it
}

TEST(EmbeddedGameText, EnglishLoadsItself) {
    mbtest::ScopedPacks packs(mbtest::GameTextPacks("en", "", "", ""));
    mb::EmbeddedGameText text;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedGameText("en", text, error)) << error;
    EXPECT_EQ(text.books.size(), 2u);
    EXPECT_TRUE(text.english_books.empty());
    EXPECT_EQ(text.sprites.size(), 2u);
}

TEST(EmbeddedGameText, Failures) {
    // A language's cell must replace one the English pack also has. The third case breaks both
    // fonts and sprites, and its message shows that the font error is the one reported.
    struct Case {
        std::string fonts;
        std::string sprites;
        std::string book;
        const char* message;
    } cases[] = {
        {"G\tBOOKFONT\t34\t1\t1\t00\n", "", "L\tT1\n", "a fr cell has no English base"},
        {"", "S\tBOOK\t7\t\n", "L\tT1\n", "a fr cell has no English base"},
        {"broken\n", "also broken\n", "L\tT1\n", "a book font line is malformed"},
        {"", "", "", "the book text is empty"},
    };
    for (const auto& c : cases) {
        mbtest::ScopedPacks packs(mbtest::GameTextPacks("fr", c.book, c.fonts, c.sprites));
        mb::EmbeddedGameText text;
        std::string error;
        EXPECT_FALSE(mb::LoadEmbeddedGameText("fr", text, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

// Stands in for the installed files: a book with three labels, and two fonts and two sprite files
// of two cells each. BookCipher turns the script into its stored form, and the same call turns it
// back when the composed book is read.
std::map<std::string, std::string> Installed() {
    return {
        {"BOOKINT.ENC",
         mb::BookCipher("T1 { \"first\" }\r\nT2 { \"two\" }\r\nT3 { \"x\" }\r\nEOT\r\n")},
        {"MENUFONT.MMP", mbtest::FontFile({{1, 1, 1}, {1, 1, 2}})},
        {"BOOKFONT.MMP", mbtest::FontFile({{1, 1, 3}, {1, 1, 4}})},
        {"COMPASS.MSP", mbtest::SpriteFile({"c0", "c1"})},
        {"BOOK.MSP", mbtest::SpriteFile({"b0", "b1"})},
    };
}

TEST(ComposedGameFiles, ComposesAllFive) {
    mbtest::ScopedPacks packs(mbtest::GameTextPacks("de", "L\tT2\nP\tzw\xC3\xB6lf\n",
                                                    "G\tBOOKFONT\t1\t2\t1\t0707\n", ""));
    mb::EmbeddedGameText text;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedGameText("de", text, error)) << error;
    text.fonts[{"OTHERFONT", 0}] = GameCell{true, "bad"};  // never applied
    std::map<std::string, std::string> files;
    mb::GameTextResult result;
    ASSERT_TRUE(mb::ComposeGameFiles("de", text, Installed(), files, result, error)) << error;
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(result.translated, 2);  // T2 from German, T1 from the English stand-in
    // T3 is in neither the German nor the English pack, so its installed text stays.
    EXPECT_EQ(result.kept, 1);
    std::vector<mb::BookRecord> book;
    ASSERT_TRUE(mb::ParseBookScript(mb::BookCipher(files["BOOKINT.ENC"]), book, error));
    // The pack's UTF-8 ö is stored as the single German byte 0x94.
    EXPECT_EQ(book[1].strings[0], "zw\x94lf");
    // One map can take the cells of several files because its keys pair the file name with the
    // cell number.
    CellMap cells;
    ASSERT_TRUE(mb::ReadFontCells("BOOKFONT", files["BOOKFONT.MMP"], cells, error));
    EXPECT_EQ(cells.at({"BOOKFONT", 1}).bytes, Block(2, 1, 7));
    ASSERT_TRUE(mb::ReadFontCells("MENUFONT", files["MENUFONT.MMP"], cells, error));
    EXPECT_EQ(cells.at({"MENUFONT", 0}).bytes, Block(1, 1, 6));  // the English cell
    ASSERT_TRUE(mb::ReadSpriteCells("BOOK", files["BOOK.MSP"], cells, error));
    // The English pack empties this cell, while cell 0 is in no pack and keeps its installed
    // bytes.
    EXPECT_FALSE(cells.at({"BOOK", 1}).present);
    EXPECT_EQ(cells.at({"BOOK", 0}).bytes, "b0");
    ASSERT_TRUE(mb::ReadSpriteCells("COMPASS", files["COMPASS.MSP"], cells, error));
    EXPECT_EQ(cells.at({"COMPASS", 0}).bytes, "\x01\x02");
}

TEST(ComposedGameFiles, MissingInstalledFile) {
    mbtest::ScopedPacks packs(mbtest::GameTextPacks("en", "", "", ""));
    mb::EmbeddedGameText text;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedGameText("en", text, error));
    auto sources = Installed();
    sources.erase("COMPASS.MSP");
    // The lower-case name does not count, as file names are matched exactly.
    sources["compass.msp"] = mbtest::SpriteFile({"x"});
    std::map<std::string, std::string> files;
    mb::GameTextResult result;
    EXPECT_FALSE(mb::ComposeGameFiles("en", text, sources, files, result, error));
    EXPECT_EQ(error, "COMPASS.MSP is not among the installed files");
    // Files composed before the failure stay in the output map, so a caller must check the return
    // value and not the map.
    EXPECT_TRUE(files.count("BOOKINT.ENC") && files.count("MENUFONT.MMP") &&
                files.count("BOOKFONT.MMP"));
    sources = Installed();
    sources.erase("BOOKINT.ENC");
    EXPECT_FALSE(mb::ComposeGameFiles("en", text, sources, files, result, error));
    EXPECT_EQ(error, "BOOKINT.ENC is not among the installed files");
}

TEST(GameTextExtraction, ReadsTheInstallation) {
    mbtest::TempDir dir;
    auto installed = Installed();
    // Byte 0x82 is é in French but has no character in English, so this one book extracts as "fr"
    // and fails below as "en".
    installed["BOOKINT.ENC"] = mb::BookCipher("T1 { \"caf\x82 \xE1\" }\r\nEOT\r\n");
    std::vector<std::pair<std::string, std::string>> members(installed.begin(), installed.end());
    dir.Write("Data/GROUP24", mbtest::GroupFile(members));
    mb::ExtractedGameText text;
    std::string error;
    ASSERT_TRUE(mb::ExtractGameText(dir.path(), "fr", text, error)) << error;
    ASSERT_EQ(text.books.size(), 1u);
    // Byte 0xE1 comes out as the digit 1 here, although the French code page encodes ß to that
    // byte.
    EXPECT_EQ(text.books[0].strings[0], "caf\xC3\xA9 1");
    EXPECT_EQ(text.fonts.size(), 4u);
    EXPECT_EQ(text.sprites.size(), 4u);
    EXPECT_FALSE(mb::ExtractGameText(dir.path(), "en", text, error));
    EXPECT_EQ(error, "label T1 has a byte the en book font lacks");
    members.pop_back();  // drop one member (sorted: MENUFONT.MMP last)
    // Overwrites the earlier group file, so the next call finds four members.
    dir.Write("Data/GROUP24", mbtest::GroupFile(members));
    EXPECT_FALSE(mb::ExtractGameText(dir.path(), "fr", text, error));
    EXPECT_EQ(error, "MENUFONT.MMP is not in GROUP24");
}

}  // namespace
