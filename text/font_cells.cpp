/*
 * Converts font glyphs between three forms: the game's font file, a map of cells keyed by font
 * name and index, and a tab-separated text pack. A font file is a table of 32-bit offsets followed
 * by glyph blocks, each made of two 16-bit sizes and one byte per pixel. ParseGlyphBlocks checks
 * and splits such a file for both reading and applying. ApplyFontCells then replaces chosen blocks
 * and writes a new file with recomputed offsets, so a glyph may change size.
 */
#include <vector>

#include "text/byte_order.h"
#include "text/game_cells.h"
#include "text/pack_lines.h"

namespace mb {

namespace {

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool ParseGlyphBlocks(std::string_view font, std::vector<std::string>& glyphs, std::string& error) {
    glyphs.clear();
    if (font.size() < 8) return Fail(error, "the font is too short");
    // The first glyph starts right after the table, so its offset is also the table's length: 40
    // means ten glyphs of four bytes each.
    const uint64_t table = le::U32(font.data());
    if (table % 4 != 0 || table < 4 || table > font.size() || table > 16384) {
        return Fail(error, "the font has no glyph table");
    }
    const size_t n = static_cast<size_t>(table / 4);
    std::vector<uint64_t> offsets(n + 1);
    for (size_t i = 0; i < n; ++i) offsets[i] = le::U32(font.data() + 4 * i);
    // The extra entry gives the last glyph an end, so the loop below needs no special case for it.
    offsets[n] = font.size();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t start = offsets[i];
        const uint64_t end = offsets[i + 1];
        // Besides requiring room for the two sizes, this rejects offsets that run backwards, which
        // keeps the subtraction below from wrapping.
        if (end < start + 4 || end > font.size()) return Fail(error, "a glyph is out of the font");
        const std::string_view block =
            font.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        // The product is taken in 64 bits because two 16-bit sizes can overflow an int. A 3 by 5
        // glyph has 15 pixels and must be a block of 19 bytes.
        const uint64_t pixels = uint64_t{le::U16(block.data())} * le::U16(block.data() + 2);
        if (block.size() != pixels + 4) {
            return Fail(error, "a glyph's size does not match its pixels");
        }
        glyphs.emplace_back(block);
    }
    return true;
}

}  // namespace

bool ReadFontCells(std::string_view name, std::string_view font_bytes, CellMap& cells,
                   std::string& error) {
    cells.clear();
    std::vector<std::string> glyphs;
    if (!ParseGlyphBlocks(font_bytes, glyphs, error)) return false;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        cells[{std::string(name), static_cast<int32_t>(i)}] = GameCell{true, std::move(glyphs[i])};
    }
    return true;
}

std::string FormatFontCells(const CellMap& cells) {
    std::string out = kFontHeader;
    out += '\n';
    for (const auto& [key, cell] : cells) {
        out += "G\t";
        out += key.first;
        out += '\t';
        out += std::to_string(key.second);
        out += '\t';
        // A cell too short to hold a size prints 0 for it rather than reading past its bytes.
        out += std::to_string(cell.bytes.size() >= 2 ? le::U16(cell.bytes.data()) : 0);
        out += '\t';
        out += std::to_string(cell.bytes.size() >= 4 ? le::U16(cell.bytes.data() + 2) : 0);
        out += '\t';
        if (cell.bytes.size() > 4) out += pack_text::Hex(std::string_view(cell.bytes).substr(4));
        out += '\n';
    }
    return out;
}

bool ParseFontCells(std::string_view text, CellMap& cells, std::string& error) {
    cells.clear();
    const auto lines = pack_text::Lines(text);
    if (lines.empty() || lines[0] != kFontHeader) return Fail(error, "not a book font file");
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const auto f = pack_text::Split(lines[i], 6);
        uint32_t index = 0, width = 0, height = 0;
        std::string pixels;
        // The 65535 limit keeps the 16-bit casts below lossless. The pixel count must equal the
        // product of the sizes, so 3 by 5 needs 15 bytes, written as 30 hex digits.
        if (f.size() != 6 || f[0] != "G" || !pack_text::SmallDecimal(f[2], index) ||
            !pack_text::SmallDecimal(f[3], width) || !pack_text::SmallDecimal(f[4], height) ||
            !pack_text::FromHex(f[5], pixels) || height > 65535 || width > 65535 ||
            pixels.size() != uint64_t{width} * height) {
            return Fail(error, "a book font line is malformed");
        }
        GameCell cell{true, {}};
        le::Append16(cell.bytes, static_cast<uint16_t>(width));
        le::Append16(cell.bytes, static_cast<uint16_t>(height));
        cell.bytes += pixels;
        // emplace leaves an existing key alone and reports it, so a repeated glyph is an error
        // instead of one silently replacing the other.
        if (!cells
                 .emplace(std::make_pair(std::string(f[1]), static_cast<int32_t>(index)),
                          std::move(cell))
                 .second) {
            return Fail(error, "a book font glyph is listed twice");
        }
    }
    return true;
}

bool ApplyFontCells(std::string_view name, std::string_view font_bytes, const CellMap& cells,
                    std::string& out, std::string& error) {
    std::vector<std::string> glyphs;
    if (!ParseGlyphBlocks(font_bytes, glyphs, error)) return false;
    const std::string invalid = "a " + std::string(name) + " glyph is invalid";
    for (const auto& [key, cell] : cells) {
        // The map can hold cells of several fonts; those of other names are left for their own
        // call.
        if (key.first != name) continue;
        // The order matters: the index is tested for a negative value before the cast, and the
        // length before the sizes are read from the bytes.
        if (key.second < 0 || static_cast<size_t>(key.second) >= glyphs.size() || !cell.present ||
            cell.bytes.size() < 4 ||
            cell.bytes.size() !=
                uint64_t{le::U16(cell.bytes.data())} * le::U16(cell.bytes.data() + 2) + 4) {
            return Fail(error, invalid);
        }
        glyphs[static_cast<size_t>(key.second)] = cell.bytes;
    }
    // The game stops with a message on a font file above its buffer, so a font that grew past
    // it is refused here and the game keeps its own.
    uint64_t total = 4 * uint64_t{glyphs.size()};
    // This sum is exactly what gets written: four bytes per glyph plus the blocks. With 100 glyphs
    // the table takes 400 bytes, leaving 12600 for blocks; a total of exactly 13000 is accepted.
    for (const auto& g : glyphs) total += g.size();
    if (total > kFontMaxBytes) {
        return Fail(error, "the " + std::string(name) + " font would exceed " +
                               std::to_string(kFontMaxBytes) + " bytes");
    }
    // `out` is untouched until the checks have passed, so a failed call leaves its old content.
    out.clear();
    // Blocks follow the table without gaps. Two glyphs of 19 and 12 bytes get offsets 8 and 27.
    // The size limit above also ensures that these sums fit in 32 bits.
    uint32_t offset = static_cast<uint32_t>(4 * glyphs.size());
    for (const auto& g : glyphs) {
        pack_text::Wr32(out, offset);
        offset += static_cast<uint32_t>(g.size());
    }
    for (const auto& g : glyphs) out += g;
    return true;
}

}  // namespace mb
