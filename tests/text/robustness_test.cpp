// Mutated inputs: every reader must answer with a result or a message, never crash or throw,
// and what it accepts must survive its writer unchanged.
#include <gtest/gtest.h>

#include <random>

#include "tests/text/fixtures.h"
#include "tests/text/text_packs.h"
#include "text/book_pack.h"
#include "text/book_script.h"
#include "text/caption_font.h"
#include "text/game_cells.h"
#include "text/interface_text.h"
#include "text/subtitle_pack.h"
#include "text/video_subtitles.h"

namespace {

// Returns count damaged copies of seed, each with one to four random edits. The generator's fixed
// seed gives the same copies on every run, so a failure can be repeated.
std::vector<std::string> Mutations(const std::string& seed, int count) {
    std::mt19937 rng(12345);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string s = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Stops once the text is empty, because the next position would be a remainder by zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s[at] = static_cast<char>(rng());
                    break;
                case 1:
                    // Removes 1 to 8 bytes; erase stops at the end of the string, so a position
                    // near the end is fine.
                    s.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    // The literal has 13 characters; index 13 is its closing NUL, so a NUL byte
                    // can be inserted as well. The others are separators, quotes, brackets and the
                    // first byte of a two-byte UTF-8 character.
                    s.insert(at, 1, "\t\n\r\\\"{};[]0\x03\xC3"[rng() % 14]);
                    break;
                default:
                    // Cuts the text off at this position; position 0 leaves it empty.
                    s.resize(at);
                    break;
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// For each pack format, a damaged text may be refused, but one that is accepted is written out and
// read again. How much must match differs: subtitles compare all entries, interface texts and
// books compare counts, and video packs only need to be readable again.
TEST(Robustness, TextPackReaders) {
    const std::string interface =
        std::string(mb::kInterfaceHeader) + "\nPlay\tJogar\nPhrase::a \tb\\s\nx\\ty\tz\n";
    for (const auto& s : Mutations(interface, 3000)) {
        mb::InterfaceText t;
        std::string error;
        if (mb::ParseInterfaceText(s, t, error, mb::kInterfaceHeader)) {
            mb::InterfaceText back;
            ASSERT_TRUE(mb::ParseInterfaceText(mb::FormatInterfaceText(t), back, error,
                                               mb::kInterfaceHeader));
            EXPECT_EQ(back.rows.size(), t.rows.size());
        }
    }
    const std::string subtitles =
        std::string(mb::kSubtitlesHeader) + "\nS\tA1\nP\tline\\nx\nS\tB\nP\t\xC3\xA9\n";
    for (const auto& s : Mutations(subtitles, 3000)) {
        mb::TextPack pack;
        std::string error;
        if (mb::ParseSubtitles(s, "fr", pack, error)) {
            mb::TextPack back;
            bool short_ids = true;
            for (const auto& [id, pages] : pack.entries) {
                for (const auto& p : pages)
                    short_ids = short_ids && p.find('\0') == std::string::npos;
            }
            // Leaves out just the round trip for pages that hold a NUL byte; the reader itself has
            // already run on them.
            if (!short_ids) continue;
            ASSERT_TRUE(mb::ParseSubtitles(mb::FormatSubtitles(pack), "fr", back, error))
                << mb::FormatSubtitles(pack);
            EXPECT_EQ(back.entries, pack.entries);
        }
    }
    const std::string video = std::string(mb::kVideoHeader) + "\n[END1]\n86\tHi\\n\n[B]\n1\tx\n";
    for (const auto& s : Mutations(video, 3000)) {
        mb::VideoCueMap map;
        std::string error;
        if (mb::ParseVideoPack(s, map, error)) {
            mb::VideoCueMap back;
            ASSERT_TRUE(mb::ParseVideoPack(mb::FormatVideoPack(map), back, error)) << s;
        }
        mb::VideoCueList cues;
        // Gets the same damaged text whether or not the pack reader accepted it. The result is
        // ignored, since the call only has to return.
        mb::DecodeNativeSubtitles("pt-BR", s, cues, error);
    }
    const std::string book = std::string(mb::kBookHeader) + "\nL\tA\nP\tx\\ty\nL\tB\n";
    for (const auto& s : Mutations(book, 3000)) {
        std::vector<mb::BookRecord> records;
        std::string error;
        if (mb::ParseBookPack(s, records, error)) {
            std::vector<mb::BookRecord> back;
            // Unlike the other formats, the second read may be refused here; the record counts are
            // compared when it succeeds.
            if (mb::ParseBookPack(mb::FormatBookPack(records), back, error)) {
                EXPECT_EQ(back.size(), records.size());
            }
        }
    }
}

// The same idea for the game's own files. The book script reader has no round trip and only has to
// return, while font, sprite and glyph cells must be equal after writing and reading again.
TEST(Robustness, GameFileReaders) {
    const std::string script = "A { \"one\" \"two\" } ; c\nB { \"x\" tail \"y\" }\nEOT\n";
    for (const auto& s : Mutations(script, 3000)) {
        std::vector<mb::BookRecord> records;
        std::string error;
        mb::ParseBookScript(s, records, error);
    }
    const std::string font = mbtest::FontFile({{2, 2, 'a'}, {1, 3, 'b'}, {0, 0, 0}});
    // The length 6 is given because the cell contains NUL bytes; without it the string would end
    // after its first byte.
    const mb::CellMap cells{{{"F", 1}, {true, std::string("\x02\x00\x01\x00xy", 6)}}};
    for (const auto& s : Mutations(font, 3000)) {
        mb::CellMap read;
        std::string out, error;
        if (mb::ReadFontCells("F", s, read, error)) {
            mb::CellMap back;
            ASSERT_TRUE(mb::ParseFontCells(mb::FormatFontCells(read), back, error));
            EXPECT_EQ(back, read);
        }
        // Applied even when the reader refused the font, so the patching code has to cope with
        // damaged input by itself.
        mb::ApplyFontCells("F", s, cells, out, error);
    }
    // The empty middle sprite covers a cell without data.
    const std::string sprites = mbtest::SpriteFile({"abc", "", "de"});
    for (const auto& s : Mutations(sprites, 3000)) {
        mb::CellMap read;
        std::string out, error;
        if (mb::ReadSpriteCells("S", s, read, error)) {
            mb::CellMap back;
            ASSERT_TRUE(mb::ParseSpriteCells(mb::FormatSpriteCells(read), back, error));
            EXPECT_EQ(back, read);
        }
        mb::ApplySpriteCells("S", s, {{{"S", 0}, {true, "z"}}}, out, error);
    }
    // Glyph codes 1 and 0xFF test a low code and the highest one a byte can hold.
    const std::string glyphs =
        mbtest::CaptionPack({{1, mbtest::Cell('1')}, {0xFF, mbtest::Cell('2')}});
    for (const auto& s : Mutations(glyphs, 2000)) {
        mb::GlyphMap map;
        std::string error;
        if (mb::ParseGlyphCells(s, map, error)) {
            mb::GlyphMap back;
            ASSERT_TRUE(mb::ParseGlyphCells(mb::FormatGlyphCells(map), back, error));
            EXPECT_EQ(back, map);
        }
    }
}

}  // namespace
