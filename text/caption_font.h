// The caption font CCFONT.SCX: 256 glyphs of 8 x 8 pixels as cells of 64 digits, the
// caption-font pack, and the group file composed with a translated caption font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "text/composed_file.h"
#include "text/pack_kinds.h"

namespace mb {

inline constexpr size_t kCaptionFontSize = 64778;
inline constexpr size_t kCaptionPictureStart = 778;
inline constexpr char kDiaeresisI[] =
    "1121211110000001102200011002000110020001100220011000000111111111";

using GlyphMap = std::map<int32_t, std::string>;

bool ReadGlyphCells(std::string_view font, GlyphMap& glyphs, std::string& error);
std::string FormatGlyphCells(const GlyphMap& glyphs);
bool ParseGlyphCells(std::string_view text, GlyphMap& glyphs, std::string& error);
bool ApplyGlyphCells(std::string_view font, const GlyphMap& glyphs, std::string& out,
                     std::string& error);
void AddGlyphSupplements(std::string_view language, GlyphMap& glyphs);
bool ComposeFont(const std::filesystem::path& group_path, std::string_view game_font,
                 std::string_view translated_font, ComposedFile& composed, std::string& error);

}  // namespace mb
