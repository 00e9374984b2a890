/*
 * Checks the way of a caption font from picture to text and back: cells are read out as strings of
 * 64 digits keyed by character code, written to and parsed from a glyph file, and drawn into a
 * copy of the font. ComposeFont then puts the changed font in place of the old one inside a group
 * file, described as pieces that ReadComposed joins for comparison.
 */
#include "text/caption_font.h"

#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "tests/text/text_packs.h"

namespace {

const std::string kHeader = std::string(mb::kCaptionFontHeader) + "\n";

TEST(CaptionFont, ReadFormatParseApplyRoundTrip) {
    const std::string font = mbtest::CaptionFont();
    mb::GlyphMap glyphs;
    std::string error;
    ASSERT_TRUE(mb::ReadGlyphCells(font, glyphs, error)) << error;
    ASSERT_EQ(glyphs.size(), 256u);
    // The digits run row by row through an 8 x 8 cell, so the first 16 are two rows of the
    // fixture's box: a full top edge, then the two sides with zeros between.
    EXPECT_EQ(glyphs[0x41].substr(0, 16), "1111111110000001");
    const std::string text = mb::FormatGlyphCells(glyphs);
    EXPECT_NE(text.find("G\t7F\t"), std::string::npos);
    mb::GlyphMap back;
    ASSERT_TRUE(mb::ParseGlyphCells(text, back, error)) << error;
    EXPECT_EQ(back, glyphs);
    std::string out;
    ASSERT_TRUE(mb::ApplyGlyphCells(font, back, out, error));
    EXPECT_EQ(out, font);
}

TEST(CaptionFont, ApplyDrawsOnlyTheGivenCells) {
    const std::string font = mbtest::CaptionFont();
    // Code 0x82 is 130 = 8 * 16 + 2, which puts it in the ninth row of 16 cells, third from the
    // left: 8 * 8 = 64 down and 2 * 8 = 16 across.
    mb::GlyphMap cells{{0x82, mbtest::Cell('2')}};
    std::string out, error;
    ASSERT_TRUE(mb::ApplyGlyphCells(font, cells, out, error));
    // Glyph 0x82: pixel row 64 of the picture, column 16.
    EXPECT_EQ(out[778 + 64 * 320 + 16], 2);
    EXPECT_EQ(out[778 + 64 * 320 + 8], 1);  // glyph 0x81 keeps its box
    mb::GlyphMap read;
    ASSERT_TRUE(mb::ReadGlyphCells(out, read, error));
    EXPECT_EQ(read[0x82], mbtest::Cell('2'));
    // Codes end at 255 and a cell needs its full 64 digits; a bad cell is refused, not clipped or
    // padded.
    EXPECT_FALSE(mb::ApplyGlyphCells(font, {{256, mbtest::Cell('1')}}, out, error));
    EXPECT_EQ(error, "a glyph is invalid");
    EXPECT_FALSE(mb::ApplyGlyphCells(font, {{1, "123"}}, out, error));
    EXPECT_EQ(error, "a glyph is invalid");
}

TEST(CaptionFont, FontChecks) {
    std::string font = mbtest::CaptionFont();
    mb::GlyphMap glyphs;
    std::string out, error;
    // A whole font is 778 + 320 * 200 = 64778 bytes, so this one is a single byte short.
    EXPECT_FALSE(mb::ReadGlyphCells(font.substr(0, 64777), glyphs, error));
    EXPECT_EQ(error, "not a caption font");
    std::string rix2 = font;
    rix2[3] = '2';
    EXPECT_FALSE(mb::ApplyGlyphCells(rix2, {}, out, error));
    EXPECT_EQ(error, "not a caption font");
    // A pixel of 10 below the glyph rows does not matter; one inside a glyph does.
    font[778 + 130 * 320] = 10;
    EXPECT_TRUE(mb::ReadGlyphCells(font, glyphs, error));
    // Row 5, column 3 lies in glyph 0. The glyphs take 16 * 8 = 128 pixel rows, which is why row
    // 130 above went unread. The limit is 9 because a pixel is written as one digit.
    font[778 + 5 * 320 + 3] = 10;
    EXPECT_FALSE(mb::ReadGlyphCells(font, glyphs, error));
    EXPECT_EQ(error, "the caption font has a pixel above 9");
}

TEST(CaptionFont, PackErrors) {
    const std::string digits(64, '1');
    // The header counts only with its line end. Codes are in capital hex, so 7f is refused. The
    // case with an x still has 64 characters, which gets it past the length check to the digit
    // check.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {std::string(mb::kCaptionFontHeader), "not a glyph file"},
        {"# other\n", "not a glyph file"},
        {kHeader + "G\t7f\t" + digits + "\n", "a glyph line is malformed"},
        {kHeader + "G\t7F\t" + digits.substr(1) + "\n", "a glyph line is malformed"},
        {kHeader + "G 7F\t" + digits + "\n", "a glyph line is malformed"},
        {kHeader + "G\t7F\t" + digits.substr(1) + "x\n", "a glyph has a pixel that is not a digit"},
        {kHeader + "G\t7F\t" + digits + "\nG\t7F\t" + digits + "\n", "a glyph is listed twice"},
    };
    for (const auto& c : cases) {
        mb::GlyphMap glyphs;
        std::string error;
        EXPECT_FALSE(mb::ParseGlyphCells(c.text, glyphs, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
    mb::GlyphMap glyphs;
    std::string error;
    EXPECT_TRUE(mb::ParseGlyphCells(kHeader, glyphs, error));
    EXPECT_TRUE(glyphs.empty());
    EXPECT_TRUE(mb::ParseGlyphCells(
        std::string(mb::kCaptionFontHeader) + "\r\n\nG\t00\t" + digits + "\r\n", glyphs, error));
    EXPECT_EQ(glyphs.size(), 1u);
}

TEST(CaptionFont, FrenchSupplement) {
    // French replaces the cell at 0x8B only when it is still this plain box. A cell drawn
    // otherwise stays, a missing one is not added, and German gets no supplement.
    mb::GlyphMap plain{{0x8B, mbtest::Cell('1')}};
    mb::GlyphMap drawn{{0x8B, mbtest::Cell('1', '2')}};
    mb::GlyphMap de = plain;
    mb::AddGlyphSupplements("de", de);
    EXPECT_EQ(de, plain);
    mb::AddGlyphSupplements("fr", plain);
    EXPECT_EQ(plain.at(0x8B), mb::kDiaeresisI);
    mb::GlyphMap kept = drawn;
    mb::AddGlyphSupplements("fr", kept);
    EXPECT_EQ(kept, drawn);
    mb::GlyphMap none;
    mb::AddGlyphSupplements("fr", none);
    EXPECT_TRUE(none.empty());
}

// Joins the composed file in one read from offset 0. The source stream must be open too, since
// pieces without bytes of their own come from it.
std::string ReadComposed(const mb::ComposedFile& file) {
    std::ifstream in(file.source, std::ios::binary);
    std::string out(file.size, '\0');
    EXPECT_EQ(file.Read(in, 0, out.data(), out.size()), file.size);
    return out;
}

TEST(CaptionFont, ComposeReplacesTheFontInTheGroupFile) {
    mbtest::TempDir dir;
    const std::string game = mbtest::CaptionFont();
    std::string translated;
    std::string error;
    ASSERT_TRUE(mb::ApplyGlyphCells(game, {{0x82, mbtest::Cell('3')}}, translated, error));
    const std::string group_bytes =
        mbtest::GroupFile({{"A", "aaaa"}, {"CCFONT.SCX", game}, {"Z", "zz"}});
    const auto group = dir.Write("GROUP24", group_bytes);
    mb::ComposedFile composed;
    ASSERT_TRUE(mb::ComposeFont(group, game, translated, composed, error)) << error;
    ASSERT_EQ(composed.pieces.size(), 3u);
    EXPECT_TRUE(composed.pieces[1].bytes == translated);
    // The new font has the same length as the old, so everything behind it keeps its offset and a
    // plain replace gives the expected file.
    std::string expected = group_bytes;
    expected.replace(group_bytes.find(game), game.size(), translated);
    EXPECT_EQ(ReadComposed(composed), expected);

    // The font at the very start: the composed file begins with the new bytes.
    const auto bare = dir.Write("bare", game + "tail");
    ASSERT_TRUE(mb::ComposeFont(bare, game, translated, composed, error));
    // With nothing before the font there is no leading piece: only the new font and the tail
    // remain, where the group file above needed three.
    ASSERT_EQ(composed.pieces.size(), 2u);
    EXPECT_FALSE(composed.pieces[0].bytes.empty());
}

TEST(CaptionFont, ComposeErrors) {
    mbtest::TempDir dir;
    const std::string game = mbtest::CaptionFont();
    mb::ComposedFile composed;
    std::string error;
    // Sizes are compared before the file is opened: G does not exist, yet the size message comes
    // first. Two empty fonts get that message as well, although their sizes are equal.
    EXPECT_FALSE(mb::ComposeFont(dir.path() / "G", game, game.substr(1), composed, error));
    EXPECT_EQ(error, "the caption fonts differ in size");
    EXPECT_FALSE(mb::ComposeFont(dir.path() / "G", "", "", composed, error));
    EXPECT_EQ(error, "the caption fonts differ in size");
    EXPECT_FALSE(mb::ComposeFont(dir.path() / "G", game, game, composed, error));
    EXPECT_EQ(error, "cannot read " + (dir.path() / "G").string());
    EXPECT_FALSE(mb::ComposeFont(dir.Write("GROUP24", "none here"), game, game, composed, error));
    EXPECT_EQ(error, "the caption font is not in GROUP24");
    // The font is found by its bytes, so a second copy leaves no single place to replace and is
    // refused.
    EXPECT_FALSE(
        mb::ComposeFont(dir.Write("GROUP24", game + "x" + game), game, game, composed, error));
    EXPECT_EQ(error, "the caption font is in GROUP24 more than once");
}

}  // namespace
