/*
 * Checks two kinds of cell file, fonts and sprites, which share one map from file name and index
 * to bytes. For each kind the tests read cells from a built file, pass them through a
 * tab-separated text form, and apply them to rebuild the file with a new offset table. Damaged
 * tables, text lines and cells must give exact messages, and most refused changes are also checked
 * to leave the earlier output alone. The kinds differ in their tables and in what an absent cell
 * means.
 */
#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "text/game_cells.h"

namespace {

using mb::CellMap;
using mb::GameCell;
using mbtest::FontFile;
using mbtest::Glyph;
using mbtest::SpriteFile;

// Folds result and message into one string, so that a check can name the expected outcome
// directly; ok stands for success.
std::string FontError(const std::string& bytes) {
    CellMap cells;
    std::string error;
    return mb::ReadFontCells("F", bytes, cells, error) ? "ok" : error;
}

// Builds one glyph as fonts store it: 16-bit width, 16-bit height, then one byte per pixel. A 2 x
// 3 block is 4 + 6 = 10 bytes.
std::string Block(uint16_t w, uint16_t h, char fill) {
    std::string b;
    mbtest::Put16(b, w);
    mbtest::Put16(b, h);
    b.append(size_t{w} * h, fill);
    return b;
}

TEST(FontCells, ReadsEveryGlyph) {
    CellMap cells;
    std::string error;
    ASSERT_TRUE(mb::ReadFontCells("BOOKFONT", FontFile({{2, 3, 'a'}, {0, 0, 0}, {1, 1, 'z'}}),
                                  cells, error));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.at({"BOOKFONT", 0}).bytes, Block(2, 3, 'a'));
    // A glyph of no size still has its 4 bytes of width and height, and counts as present.
    EXPECT_EQ(cells.at({"BOOKFONT", 1}).bytes.size(), 4u);
    EXPECT_TRUE(cells.at({"BOOKFONT", 2}).present);
    // Reading clears the map first, so the three BOOKFONT cells are gone afterwards.
    ASSERT_TRUE(mb::ReadFontCells("X", FontFile({{0, 0, 0}}), cells, error));
    EXPECT_EQ(cells.size(), 1u);
}

TEST(FontCells, TableChecks) {
    std::string big(16384 + 4, '\0');
    mbtest::Set32(big, 0, 16384);  // 4096 glyphs, all pointing past their table: out of font
    EXPECT_EQ(FontError(big), "a glyph is out of the font");
    // The first offset is also the size of the table, 4 bytes per glyph: 16384 / 4 = 4096 is the
    // largest count let through, and 16388 would make 4097.
    mbtest::Set32(big, 0, 16388);
    EXPECT_EQ(FontError(big + std::string(8, '\0')), "the font has no glyph table");
    std::string f = FontFile({{1, 1, 'x'}, {1, 1, 'y'}});
    EXPECT_EQ(FontError(f.substr(0, 7)), "the font is too short");
    std::string six = f;
    // A table size of 6 is not a multiple of 4, and 0 leaves no glyphs.
    mbtest::Set32(six, 0, 6);
    EXPECT_EQ(FontError(six), "the font has no glyph table");
    mbtest::Set32(six, 0, 0);
    EXPECT_EQ(FontError(six), "the font has no glyph table");
    std::string same = f;
    // Offsets must rise from glyph to glyph, since each glyph ends where the next begins; two
    // equal ones are refused.
    mbtest::Set32(same, 4, mbtest::Get32(f, 0));
    EXPECT_EQ(FontError(same), "a glyph is out of the font");
    std::string past = f;
    mbtest::Set32(past, 4, 1000);
    EXPECT_EQ(FontError(past), "a glyph is out of the font");
    // The last glyph runs to the end of the file, so a stray byte there no longer fits its width
    // times height.
    EXPECT_EQ(FontError(f + "x"), "a glyph's size does not match its pixels");
}

TEST(FontCells, PackRoundTripAndLineChecks) {
    CellMap cells;
    cells[{"BOOKFONT", 7}] = {true, Block(2, 3, '\x0A')};
    cells[{"BOOKFONT", 8}] = {true, Block(0, 0, 0)};
    cells[{"MENUFONT", 0}] = {true, Block(1, 1, '\xFF')};
    const std::string text = mb::FormatFontCells(cells);
    EXPECT_NE(text.find("G\tBOOKFONT\t7\t2\t3\t0a0a0a0a0a0a\n"), std::string::npos);
    EXPECT_NE(text.find("G\tBOOKFONT\t8\t0\t0\t\n"), std::string::npos);
    CellMap back;
    std::string error;
    ASSERT_TRUE(mb::ParseFontCells(text, back, error)) << error;
    EXPECT_EQ(back, cells);

    const std::string h = std::string(mb::kFontHeader) + "\n";
    // Indexes take digits only, without a sign, and seven digits are too many although 007 passes
    // below. Width and height must fit 16 bits, so 70000 fails, and their product must equal the
    // number of hex pairs. Duplicates are found by value: 7 and 07 are the same glyph.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "not a book font file"},
        {"# x\n", "not a book font file"},
        {h + "G\tF\t7\t1\t1\t0a\textra\n", "a book font line is malformed"},
        {h + "G\tF\t7\t1\t1\n", "a book font line is malformed"},
        {h + "H\tF\t7\t1\t1\t0a\n", "a book font line is malformed"},
        {h + "G\tF\t0000007\t1\t1\t0a\n", "a book font line is malformed"},
        {h + "G\tF\t+7\t1\t1\t0a\n", "a book font line is malformed"},
        {h + "G\tF\t-7\t1\t1\t0a\n", "a book font line is malformed"},
        {h + "G\tF\t7\t70000\t0\t\n", "a book font line is malformed"},
        {h + "G\tF\t7\t1\t2\t0a\n", "a book font line is malformed"},
        {h + "G\tF\t7\t1\t1\t0g\n", "a book font line is malformed"},
        {h + "G\tF\t7\t1\t1\t0a\nG\tF\t07\t1\t1\t0b\n", "a book font glyph is listed twice"},
    };
    for (const auto& c : cases) {
        CellMap m;
        EXPECT_FALSE(mb::ParseFontCells(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
    // Capital hex is read as well, though the writer uses small letters.
    ASSERT_TRUE(mb::ParseFontCells(std::string(mb::kFontHeader) + "\r\n\nG\tF\t007\t1\t1\t0A\r\n",
                                   back, error));
    EXPECT_EQ(back.at({"F", 7}).bytes, Block(1, 1, '\x0A'));
    ASSERT_TRUE(mb::ParseFontCells(h, back, error));
    EXPECT_TRUE(back.empty());
}

TEST(FontCells, ApplyRebuildsTheTable) {
    const std::string font = FontFile({{6, 16, 'a'}, {3, 3, 'b'}, {2, 2, 'c'}});
    CellMap cells;
    // The glyph grows from 6 x 16 = 96 to 9 x 16 = 144 pixels, so the file and both later offsets
    // move by 48. The cell named OTHER is skipped before its bytes are checked.
    cells[{"MENUFONT", 0}] = {true, Block(9, 16, 'N')};
    cells[{"OTHER", 99}] = {true, "junk"};
    std::string out, error;
    ASSERT_TRUE(mb::ApplyFontCells("MENUFONT", font, cells, out, error)) << error;
    EXPECT_EQ(out.size(), font.size() + 48);
    EXPECT_EQ(mbtest::Get32(out, 4), mbtest::Get32(font, 4) + 48);
    EXPECT_EQ(mbtest::Get32(out, 8), mbtest::Get32(font, 8) + 48);
    CellMap read;
    ASSERT_TRUE(mb::ReadFontCells("MENUFONT", out, read, error));
    EXPECT_EQ(read.at({"MENUFONT", 0}).bytes, Block(9, 16, 'N'));
    EXPECT_EQ(read.at({"MENUFONT", 2}).bytes, Block(2, 2, 'c'));

    const std::string untouched = out;
    // In turn: an index behind the last glyph, a negative one, a cell marked absent, one too short
    // for width and height, and one with a byte left over. A font has no absent glyphs, unlike a
    // sprite file.
    struct Bad {
        int32_t index;
        GameCell cell;
    } bad[] = {{3, {true, Block(1, 1, 'x')}},
               {-1, {true, Block(1, 1, 'x')}},
               {1, {false, Block(1, 1, 'x')}},
               {1, {true, "ab"}},
               {1, {true, Block(2, 2, 'x') + "!"}}};
    for (const auto& b : bad) {
        CellMap m{{{"MENUFONT", b.index}, b.cell}};
        EXPECT_FALSE(mb::ApplyFontCells("MENUFONT", font, m, out, error)) << b.index;
        EXPECT_EQ(error, "a MENUFONT glyph is invalid");
        EXPECT_EQ(out, untouched);
    }
    EXPECT_FALSE(mb::ApplyFontCells("MENUFONT", "short", cells, out, error));
    EXPECT_EQ(error, "the font is too short");
}

TEST(FontCells, AFontLargerThanTheGameReadsIsRefused) {
    const std::string font = FontFile({{10, 10, 'a'}, {10, 10, 'b'}});
    std::string out, error;
    CellMap fits{{{"BOOKFONT", 0}, {true, Block(100, 128, 'x')}}};  // 8 + 104 + 12804 = 12916
    ASSERT_TRUE(mb::ApplyFontCells("BOOKFONT", font, fits, out, error)) << error;
    EXPECT_LE(out.size(), mb::kFontMaxBytes);
    // One more row of 100 pixels gives 8 + 104 + 12904 = 13016 bytes, past the limit of 13000.
    CellMap grows{{{"BOOKFONT", 0}, {true, Block(100, 129, 'x')}}};
    EXPECT_FALSE(mb::ApplyFontCells("BOOKFONT", font, grows, out, error));
    EXPECT_EQ(error, "the BOOKFONT font would exceed 13000 bytes");
}

std::string SpriteError(const std::string& bytes) {
    CellMap cells;
    std::string error;
    return mb::ReadSpriteCells("S", bytes, cells, error) ? "ok" : error;
}

TEST(SpriteCells, ReadsEntriesByOffset) {
    CellMap cells;
    std::string error;
    ASSERT_TRUE(mb::ReadSpriteCells("COMPASS", SpriteFile({"abc", "", "de"}), cells, error));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.at({"COMPASS", 0}).bytes, "abc");
    EXPECT_FALSE(cells.at({"COMPASS", 1}).present);
    EXPECT_EQ(cells.at({"COMPASS", 2}).bytes, "de");

    // Offsets out of table order, a shared offset, and stored lengths shorter than the records.
    std::string f;
    mbtest::Put16(f, 3);
    // The table starts after the 16-bit count and has 6 bytes per entry, a 32-bit offset and a
    // 16-bit length: 3 * 6 = 18.
    const uint32_t base = 2 + 18;
    mbtest::Put32(f, base + 4);
    mbtest::Put16(f, 1);
    mbtest::Put32(f, base);
    mbtest::Put16(f, 1);
    mbtest::Put32(f, base + 4);
    mbtest::Put16(f, 0);
    f += "AAAABBBBBB";
    ASSERT_TRUE(mb::ReadSpriteCells("BOOK", f, cells, error));
    // A record runs to the next higher offset or the end of the file, whatever its stored length
    // says. Entry 0 starts at base + 4 with length 1, yet yields all six B bytes.
    EXPECT_EQ(cells.at({"BOOK", 0}).bytes, "BBBBBB");
    EXPECT_EQ(cells.at({"BOOK", 1}).bytes, "AAAA");
    std::string out;
    ASSERT_TRUE(mb::ApplySpriteCells("BOOK", f, {}, out, error));
    // Records are written in table order, so entry 0 now comes first. Entry 2 has its offset at 2
    // + 2 * 6 = 14 and follows 6 + 4 = 10 bytes of records.
    EXPECT_EQ(mbtest::Get32(out, 2), base);
    EXPECT_EQ(mbtest::Get32(out, 14), base + 10);  // two copies at two offsets
    EXPECT_EQ(out.substr(base), "BBBBBBAAAABBBBBB");
    EXPECT_EQ(static_cast<unsigned char>(out[6]), 6);  // lengths count every byte
}

TEST(SpriteCells, TableChecks) {
    EXPECT_EQ(SpriteError("\x01"), "the sprite file is too short");
    // The length is given because a plain literal would end at its first zero byte.
    EXPECT_EQ(SpriteError(std::string("\0\0", 2)), "the sprite file has no table");
    std::string many;
    mbtest::Put16(many, 4097);
    EXPECT_EQ(SpriteError(many + std::string(6 * 4097, '\0')), "the sprite file has no table");
    std::string max;
    mbtest::Put16(max, 4096);
    // 4096 entries is the limit, and zero offsets mean absent sprites, so a table without any
    // records is accepted.
    EXPECT_EQ(SpriteError(max + std::string(6 * 4096, '\0')), "ok");
    EXPECT_EQ(SpriteError(SpriteFile({"ab"}).substr(0, 7)), "the sprite file has no table");
    std::string at_end = SpriteFile({"ab"});
    mbtest::Set32(at_end, 2, static_cast<uint32_t>(at_end.size()));
    EXPECT_EQ(SpriteError(at_end), "a sprite is out of the file");
    std::string inside = SpriteFile({"ab"});
    // With one entry the table ends at 2 + 6 = 8, so offset 7 points into it, while 8 is the first
    // allowed place.
    mbtest::Set32(inside, 2, 7);
    EXPECT_EQ(SpriteError(inside), "a sprite is out of the file");
    EXPECT_EQ(SpriteError(SpriteFile({"ab"})), "ok");  // record right behind the table
}

TEST(SpriteCells, PackRoundTripAndLineChecks) {
    CellMap cells;
    cells[{"COMPASS", 3}] = {true, "\x0a\x0b\x0c"};
    // An absent sprite is written with an empty hex field and comes back as absent. It still takes
    // its index, so a second line for the same sprite is a duplicate.
    cells[{"COMPASS", 4}] = {false, ""};
    cells[{"BOOK", 0}] = {true, "z"};
    const std::string text = mb::FormatSpriteCells(cells);
    EXPECT_NE(text.find("S\tCOMPASS\t3\t0a0b0c\n"), std::string::npos);
    EXPECT_NE(text.find("S\tCOMPASS\t4\t\n"), std::string::npos);
    CellMap back;
    std::string error;
    ASSERT_TRUE(mb::ParseSpriteCells(text, back, error)) << error;
    EXPECT_EQ(back, cells);
    const std::string h = std::string(mb::kSpriteHeader) + "\n";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "not a sprite file"},
        {h + "S\tC\t3\n", "a sprite line is malformed"},
        {h + "S\tC\t3\t0a\t0b\n", "a sprite line is malformed"},
        {h + "X\tC\t3\t0a\n", "a sprite line is malformed"},
        {h + "S\tC\t3x\t0a\n", "a sprite line is malformed"},
        {h + "S\tC\t3\t0\n", "a sprite line is malformed"},
        {h + "S\tC\t3\t\nS\tC\t3\t0a\n", "a sprite is listed twice"},
    };
    for (const auto& c : cases) {
        CellMap m;
        EXPECT_FALSE(mb::ParseSpriteCells(c.text, m, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(SpriteCells, ApplyReplacesAndEmptiesEntries) {
    // The count word becomes 0x8003, stored low byte first. The top bit is not part of the count,
    // which stays 3, and must survive the rebuild.
    const std::string file = SpriteFile({"abc", "", "de"}, 0x8000);
    EXPECT_EQ(file.substr(0, 2), std::string("\x03\x80", 2));
    CellMap cells;
    // An absent cell empties its entry, offset and length both zero, while a present one may fill
    // an entry that was empty.
    cells[{"COMPASS", 0}] = {false, ""};
    cells[{"COMPASS", 1}] = {true, "NEW!"};
    cells[{"BOOK", 9}] = {true, "ignored"};
    std::string out, error;
    ASSERT_TRUE(mb::ApplySpriteCells("COMPASS", file, cells, out, error)) << error;
    EXPECT_EQ(out.substr(0, 2), std::string("\x03\x80", 2));
    EXPECT_EQ(out.substr(2, 6), std::string(6, '\0'));
    CellMap read;
    ASSERT_TRUE(mb::ReadSpriteCells("COMPASS", out, read, error));
    EXPECT_FALSE(read.at({"COMPASS", 0}).present);
    EXPECT_EQ(read.at({"COMPASS", 1}).bytes, "NEW!");
    EXPECT_EQ(read.at({"COMPASS", 2}).bytes, "de");

    const std::string before = out;
    EXPECT_FALSE(
        mb::ApplySpriteCells("COMPASS", file, {{{"COMPASS", 3}, {true, "x"}}}, out, error));
    EXPECT_EQ(error, "a COMPASS sprite is invalid");
    EXPECT_EQ(out, before);
    EXPECT_FALSE(mb::ApplySpriteCells(
        "COMPASS", file, {{{"COMPASS", 0}, {true, std::string(65536, 'x')}}}, out, error));
    EXPECT_EQ(error, "a COMPASS sprite is too large");
}

}  // namespace
