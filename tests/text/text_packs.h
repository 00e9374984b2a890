// Synthetic embedded packs of the speech-subtitle and game-text kinds for the text tests.
#pragma once

#include <map>
#include <string>

#include "text/book_pack.h"
#include "text/caption_font.h"
#include "text/game_cells.h"
#include "text/subtitle_pack.h"

namespace mbtest {

// A stroke of 0 means none. Otherwise only the character at index 27 differs from the fill, which
// is enough to tell two cells apart.
inline std::string Cell(char fill, char stroke = 0) {
    std::string cell(64, fill);
    if (stroke) cell[27] = stroke;
    return cell;
}

// The map key is the glyph's byte code. An empty map is allowed and gives a pack without glyphs.
inline std::string CaptionPack(const std::map<int, std::string>& cells) {
    mb::GlyphMap glyphs(cells.begin(), cells.end());
    return mb::FormatGlyphCells(glyphs);
}

// Subtitle and caption-font packs for en, de, fr and pt-BR.
inline std::map<std::string, std::string> SpeechPacks() {
    std::map<std::string, std::string> packs;
    const std::string subtitles = std::string(mb::kSubtitlesHeader) + "\nS\tA1\nP\thello\n";
    for (const char* tag : {"en", "de", "fr", "pt-BR"}) {
        packs[std::string(tag) + ".subtitles.txt"] = subtitles;
    }
    // Glyph 0x82 is in the en, de and fr packs but differs at index 27 (fill, '2' and '3'), so a
    // test can see whose glyph was used. The pt-BR pack exists but holds no glyphs.
    packs["en.ccfont.txt"] = CaptionPack({{0x7F, Cell('1')}, {0x82, Cell('1')}, {0x8B, Cell('1')}});
    packs["de.ccfont.txt"] = CaptionPack({{0x82, Cell('1', '2')}});
    packs["fr.ccfont.txt"] = CaptionPack({{0x82, Cell('1', '3')}});
    packs["pt-BR.ccfont.txt"] = CaptionPack({});
    return packs;
}

}  // namespace mbtest

namespace mbtest {

// Game-text packs (book text, book font, sprite entries) for en and one other language.
inline std::map<std::string, std::string> GameTextPacks(const std::string& language,
                                                        const std::string& book,
                                                        const std::string& fonts,
                                                        const std::string& sprites) {
    // The headers are added here, so callers pass only the body lines of book, fonts and sprites.
    const std::string bh = std::string(mb::kBookHeader) + "\n";
    const std::string fh = std::string(mb::kFontHeader) + "\n";
    const std::string sh = std::string(mb::kSpriteHeader) + "\n";
    // T1 has one text and T2 has two, which covers both single and multiple P lines under one L
    // line.
    std::map<std::string, std::string> packs = {
        {"en.book.txt", bh + "L\tT1\nP\tfirst\nL\tT2\nP\ttwo\nP\ttexts\n"},
        {"en.fonts.txt", fh + "G\tBOOKFONT\t1\t1\t1\t05\nG\tMENUFONT\t0\t1\t1\t06\n"},
        {"en.sprites.txt", sh + "S\tCOMPASS\t0\t0102\nS\tBOOK\t1\t\n"},
    };
    // For "en" the three body arguments are ignored and the result holds 3 packs; another language
    // gives 6.
    if (language != "en") {
        packs[language + ".book.txt"] = bh + book;
        packs[language + ".fonts.txt"] = fh + fonts;
        packs[language + ".sprites.txt"] = sh + sprites;
    }
    return packs;
}

}  // namespace mbtest
