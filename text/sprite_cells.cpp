/*
 * Takes a sprite file apart into one cell per table slot, writes cells as tab-separated text lines
 * with hex bytes, reads such lines back, and builds a new sprite file from an old one plus
 * replacement cells. Reading and rebuilding share one table parser, so both accept the same files
 * and number the slots alike, from zero in table order. Cells are keyed by file name and slot
 * number, so one map can hold the sprites of several files.
 */
#include <algorithm>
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

struct SpriteTable {
    // Kept whole: only the low 15 bits are the slot count, and ApplySpriteCells writes the top bit
    // back unchanged.
    uint16_t header = 0;
    std::vector<GameCell> entries;
};

bool ParseSpriteTable(std::string_view file, SpriteTable& table, std::string& error) {
    table = SpriteTable{};
    if (file.size() < 2) return Fail(error, "the sprite file is too short");
    table.header = le::U16(file.data());
    const size_t n = table.header & 0x7FFF;
    // Two header bytes, then six per slot: a 32-bit offset and 16 more bits that are not read
    // here. Two slots give 2 + 12 = 14, the lowest offset a sprite may then have.
    const uint64_t table_end = 2 + uint64_t{6} * n;
    if (n == 0 || n > 4096 || file.size() < table_end) {
        return Fail(error, "the sprite file has no table");
    }
    std::vector<uint64_t> offsets(n);
    std::vector<uint64_t> sorted;
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = le::U32(file.data() + 2 + 6 * i);
        if (offsets[i] != 0 && (offsets[i] < table_end || offsets[i] >= file.size())) {
            return Fail(error, "a sprite is out of the file");
        }
        if (offsets[i] != 0) sorted.push_back(offsets[i]);
    }
    // The file size closes the last sprite. Accepted offsets are below it, so the search further
    // down always finds an end.
    sorted.push_back(file.size());
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < n; ++i) {
        if (offsets[i] == 0) {
            table.entries.push_back(GameCell{false, {}});
            continue;
        }
        // A sprite runs to the next higher offset. With offsets 14 and 20 in a 30-byte file, the
        // first gets 6 bytes and the second 10; slots with the same offset get the same bytes.
        const uint64_t end = *std::upper_bound(sorted.begin(), sorted.end(), offsets[i]);
        table.entries.push_back(
            GameCell{true, std::string(file.substr(static_cast<size_t>(offsets[i]),
                                                   static_cast<size_t>(end - offsets[i])))});
    }
    return true;
}

}  // namespace

bool ReadSpriteCells(std::string_view name, std::string_view sprite_bytes, CellMap& cells,
                     std::string& error) {
    cells.clear();
    SpriteTable table;
    if (!ParseSpriteTable(sprite_bytes, table, error)) return false;
    for (size_t i = 0; i < table.entries.size(); ++i) {
        cells[{std::string(name), static_cast<int32_t>(i)}] = std::move(table.entries[i]);
    }
    return true;
}

std::string FormatSpriteCells(const CellMap& cells) {
    std::string out = kSpriteHeader;
    out += '\n';
    for (const auto& [key, cell] : cells) {
        out += "S\t";
        out += key.first;
        out += '\t';
        out += std::to_string(key.second);
        out += '\t';
        if (cell.present) out += pack_text::Hex(cell.bytes);
        out += '\n';
    }
    return out;
}

bool ParseSpriteCells(std::string_view text, CellMap& cells, std::string& error) {
    cells.clear();
    const auto lines = pack_text::Lines(text);
    if (lines.empty() || lines[0] != kSpriteHeader) return Fail(error, "not a sprite file");
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const auto f = pack_text::Split(lines[i], 4);
        uint32_t index = 0;
        std::string record;
        if (f.size() != 4 || f[0] != "S" || !pack_text::SmallDecimal(f[2], index) ||
            !pack_text::FromHex(f[3], record)) {
            return Fail(error, "a sprite line is malformed");
        }
        // An empty hex field means an absent sprite, as FormatSpriteCells writes it, so a present
        // one here has at least one byte.
        GameCell cell{!record.empty(), std::move(record)};
        if (!cells
                 .emplace(std::make_pair(std::string(f[1]), static_cast<int32_t>(index)),
                          std::move(cell))
                 .second) {
            return Fail(error, "a sprite is listed twice");
        }
    }
    return true;
}

bool ApplySpriteCells(std::string_view name, std::string_view sprite_bytes, const CellMap& cells,
                      std::string& out, std::string& error) {
    SpriteTable table;
    if (!ParseSpriteTable(sprite_bytes, table, error)) return false;
    const size_t n = table.entries.size();
    for (const auto& [key, cell] : cells) {
        if (key.first != name) continue;
        if (key.second < 0 || static_cast<size_t>(key.second) >= n) {
            return Fail(error, "a " + std::string(name) + " sprite is invalid");
        }
        table.entries[static_cast<size_t>(key.second)] = cell;
    }
    out.clear();
    le::Append16(out, table.header);
    uint64_t offset = 2 + uint64_t{6} * n;
    for (const auto& e : table.entries) {
        if (!e.present) {
            out.append(6, '\0');
            continue;
        }
        // The table stores the size in 16 bits, so one sprite can have at most 65535 bytes.
        if (e.bytes.size() >= 65536) {
            return Fail(error, "a " + std::string(name) + " sprite is too large");
        }
        if (offset + e.bytes.size() > UINT32_MAX) {
            return Fail(error, "a " + std::string(name) + " sprite is too large");
        }
        pack_text::Wr32(out, static_cast<uint32_t>(offset));
        le::Append16(out, static_cast<uint16_t>(e.bytes.size()));
        offset += e.bytes.size();
    }
    // The data follows in slot order, the order in which the offsets above were added up; absent
    // slots take no space.
    for (const auto& e : table.entries) {
        if (e.present) out += e.bytes;
    }
    return true;
}

}  // namespace mb
