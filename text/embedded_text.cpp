/*
 * Builds a language's subtitle text and glyph map from embedded packs. The presence check runs
 * first; then the subtitles are parsed, the English glyphs fill the map, and the language's own
 * glyphs replace entries in it.
 */
#include "text/embedded_text.h"

#include "text/embedded_packs.h"

namespace mb {

namespace {
std::string Pack(std::string_view language, std::string_view kind) {
    std::string data;
    // The result is ignored, so an absent pack comes back as an empty string. LoadEmbeddedText
    // calls HasEmbeddedText first for that reason.
    EmbeddedTranslation(EmbeddedName(language, kind), data);
    return data;
}
}  // namespace

bool HasEmbeddedText(std::string_view language) {
    if (language.empty()) return false;
    std::string scratch;
    return EmbeddedTranslation(EmbeddedName(language, "subtitles"), scratch) &&
           EmbeddedTranslation(EmbeddedName(language, "ccfont"), scratch) &&
           EmbeddedTranslation("en.ccfont.txt", scratch);
}

bool LoadEmbeddedText(std::string_view language, EmbeddedText& text, std::string& error) {
    text = EmbeddedText{};
    if (!HasEmbeddedText(language)) {
        error = "no " + std::string(language) + " text is part of the program";
        return false;
    }
    if (!ParseSubtitles(Pack(language, "subtitles"), language, text.subtitles, error)) return false;
    if (!ParseGlyphCells(Pack("en", "ccfont"), text.glyphs, error)) return false;
    GlyphMap own;
    if (!ParseGlyphCells(Pack(language, "ccfont"), own, error)) return false;
    // A language may only replace codes that English has; a new code fails the load, leaving
    // `text` partly filled.
    for (auto& [code, cell] : own) {
        auto it = text.glyphs.find(code);
        if (it == text.glyphs.end()) {
            error = "a " + std::string(language) + " glyph has no English base";
            return false;
        }
        it->second = std::move(cell);
    }
    return true;
}

}  // namespace mb
