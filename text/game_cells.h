// Cells of the game's font glyphs and sprite entries, carried by the book font and sprite
// entries packs and written into new font and sprite files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "text/pack_kinds.h"

namespace mb {

// The game's font loader reads a font file of at most this many bytes.
inline constexpr size_t kFontMaxBytes = 13000;

struct GameCell {
    bool present = true;
    std::string bytes;
    bool operator==(const GameCell&) const = default;
};

// Keyed by (resource name, index).
using CellMap = std::map<std::pair<std::string, int32_t>, GameCell>;

bool ReadFontCells(std::string_view name, std::string_view font_bytes, CellMap& cells,
                   std::string& error);
std::string FormatFontCells(const CellMap& cells);
bool ParseFontCells(std::string_view text, CellMap& cells, std::string& error);
bool ApplyFontCells(std::string_view name, std::string_view font_bytes, const CellMap& cells,
                    std::string& out, std::string& error);

bool ReadSpriteCells(std::string_view name, std::string_view sprite_bytes, CellMap& cells,
                     std::string& error);
std::string FormatSpriteCells(const CellMap& cells);
bool ParseSpriteCells(std::string_view text, CellMap& cells, std::string& error);
bool ApplySpriteCells(std::string_view name, std::string_view sprite_bytes, const CellMap& cells,
                      std::string& out, std::string& error);

}  // namespace mb
