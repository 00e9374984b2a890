/*
 * Exercises the subtitle pack text format from four sides: a reader that returns a count or a
 * refusal, a parser that fills a TextPack, a formatter that writes one back, and an extraction
 * that builds the text from a game folder. The extracted and formatted texts go back through the
 * parser, so the tests compare decoded pages rather than only raw text.
 */
#include "text/subtitle_pack.h"

#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "text/caption_font.h"

namespace {

const std::string kHeader = std::string(mb::kSubtitlesHeader) + "\n";

// With both trailing arguments null, only the return value is used: the number of entries, or -1
// for a refused text.
int Count(const std::string& text) {
    return mb_l10n_read_subtitles(text.data(), text.size(), nullptr, nullptr);
}

// A bare header is a valid pack of 0 entries. The last three cases are malformed UTF-8: an
// overlong form, a surrogate and a lone continuation byte. The NUL case passes its length of 6,
// since the literal would otherwise end at the NUL.
TEST(SubtitlePack, ReaderAcceptsAndRejects) {
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {std::string(mb::kSubtitlesHeader), 0},
        {kHeader, 0},
        {std::string(mb::kSubtitlesHeader) + "\r\nS\tA\r\nP\tx\r\n", 1},
        {kHeader + "S\tA\n\nS\tB\nP\ty\n", 2},
        {"", -1},
        {"\xEF\xBB\xBF" + kHeader, -1},
        {kHeader + "P\tx\n", -1},
        {kHeader + "SA\n", -1},
        {kHeader + "S\t123456789\n", -1},
        {kHeader + "S\t\n", -1},
        {kHeader + std::string("S\tA\0B\n", 6), -1},
        {kHeader + "X\tA\n", -1},
        {kHeader + "S\tA\nP\t\xC0\x80\n", -1},
        {kHeader + "S\tA\nP\t\xED\xA0\x80\n", -1},
        {kHeader + "S\tA\nP\t\x80\n", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Count(c.text), c.result) << c.text;
    // An entry may hold 64 pages; the 65th makes the whole text invalid.
    std::string pages = kHeader + "S\tA\n";
    for (int i = 0; i < 64; ++i) pages += "P\tp\n";
    EXPECT_EQ(Count(pages), 1);
    EXPECT_EQ(Count(pages + "P\tp\n"), -1);
}

TEST(SubtitlePack, ParseUnescapesAndLaterEntriesWin) {
    mb::TextPack pack;
    std::string error;
    // The second S line for A replaces its earlier pages instead of adding to them, so only "2" is
    // left.
    ASSERT_TRUE(mb::ParseSubtitles(
        kHeader + "S\tA\nP\tline\\nnext\\x\\\\\nP\tend\\\nS\tB\nS\tA\nP\t2\n", "de", pack, error));
    EXPECT_EQ(pack.language, "de");
    EXPECT_EQ(pack.entries.at("A"), std::vector<std::string>{"2"});
    EXPECT_TRUE(pack.entries.at("B").empty());
    // The escape for n becomes a line feed, an unknown escape such as \x loses its backslash, and
    // a lone backslash at the end of a line is kept.
    ASSERT_TRUE(
        mb::ParseSubtitles(kHeader + "S\tA\nP\tline\\nnext\\x\\\\\nP\tend\\\n", "de", pack, error));
    EXPECT_EQ(pack.entries.at("A"), (std::vector<std::string>{"line\nnextx\\", "end\\"}));
    EXPECT_FALSE(mb::ParseSubtitles("nope", "fr", pack, error));
    EXPECT_EQ(error, "the fr subtitles file is not valid");
}

TEST(SubtitlePack, FormatRoundTrip) {
    mb::TextPack pack;
    pack.language = "fr";
    pack.entries["Z1"] = {"caf\xC3\xA9", "a\tb\r\\1Name\\1"};
    // No pages and one empty page are different values, and the round trip must keep them apart.
    pack.entries["A1234567"] = {};
    pack.entries["B"] = {""};
    const std::string text = mb::FormatSubtitles(pack);
    EXPECT_LT(text.find("S\tA1234567"), text.find("S\tB\n"));
    EXPECT_NE(text.find("P\ta\\tb\\r\\\\1Name\\\\1\n"), std::string::npos);
    mb::TextPack back;
    std::string error;
    ASSERT_TRUE(mb::ParseSubtitles(text, "fr", back, error));
    EXPECT_EQ(back.entries, pack.entries);
}

TEST(SubtitlePack, ExtractFromAGameCopy) {
    mbtest::TempDir dir;
    dir.Write("Data/voices", mbtest::VoicesBytes({{"A1", {"Caf\x82", ""}, "au"}, {"B2", {}, "x"}}));
    const std::string font = mbtest::CaptionFont();
    dir.Write("Data/Group24", mbtest::GroupFile({{"OTHER", "x"}, {"CCFONT.SCX", font}}));
    std::string text, caption, error;
    ASSERT_TRUE(mb::ExtractTextPack(dir.path(), "fr", text, caption, error)) << error;
    EXPECT_EQ(caption, font);
    mb::TextPack pack;
    ASSERT_TRUE(mb::ParseSubtitles(text, "fr", pack, error));
    EXPECT_EQ(pack.entries.at("A1"), (std::vector<std::string>{"Caf\xC3\xA9", ""}));
    EXPECT_TRUE(pack.entries.at("B2").empty());

    // Byte 0x82 decodes to é for fr but has no letter for en, so the same game folder fails here.
    EXPECT_FALSE(mb::ExtractTextPack(dir.path(), "en", text, caption, error));
    EXPECT_EQ(error, "entry A1 has a byte the en font lacks");
    EXPECT_FALSE(mb::ExtractTextPack(dir.path(), "ru", text, caption, error));
    EXPECT_EQ(error, "no caption font encoding for ru");
}

}  // namespace
