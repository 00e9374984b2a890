/*
 * Moves caption glyphs between the font's picture, a map of 64-digit cells and a text form, and
 * swaps a font inside its group file. ReadGlyphCells cuts the cells out, FormatGlyphCells and
 * ParseGlyphCells carry them as text, and ApplyGlyphCells draws them into a copy of a font.
 * ComposeFont locates the game's font by its bytes and describes the result as the ranges around
 * it plus the new font, so nothing is written to disk.
 */
#include "text/caption_font.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "text/pack_lines.h"
#include "text/path_text.h"

namespace mb {

namespace {

// The exact size matters because PixelAt does no bounds check; its callers test the font here
// first.
bool IsCaptionFont(std::string_view font) {
    return font.size() == kCaptionFontSize && font.substr(0, 4) == "RIX3";
}

// The picture is 320 bytes wide, one byte per pixel, with 16 glyphs side by side. Code 0x41 is in
// glyph row 4, column 1, so its first pixel is at 778 + 32 * 320 + 8 = 11026.
size_t PixelAt(int code, int row, int column) {
    return kCaptionPictureStart + static_cast<size_t>(((code / 16) * 8 + row) * 320) +
           static_cast<size_t>((code % 16) * 8 + column);
}

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Boyer-Moore-Horspool search of `needle` in `hay` from `from`; npos when absent.
size_t Find(std::string_view hay, std::string_view needle, size_t from) {
    const size_t n = needle.size();
    // The size test comes before the subtraction, which would wrap if the needle were longer than
    // the text.
    if (n == 0 || hay.size() < n || from > hay.size() - n) return std::string_view::npos;
    std::array<size_t, 256> shift;
    shift.fill(n);
    // The needle's last byte is left out, so no shift is 0 and the loop moves on. For "abca" the
    // shifts are a 3, b 2, c 1 and 4 for other bytes.
    for (size_t i = 0; i + 1 < n; ++i) shift[static_cast<unsigned char>(needle[i])] = n - 1 - i;
    size_t pos = from;
    while (pos <= hay.size() - n) {
        if (hay.compare(pos, n, needle) == 0) return pos;
        pos += shift[static_cast<unsigned char>(hay[pos + n - 1])];
    }
    return std::string_view::npos;
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool ReadGlyphCells(std::string_view font, GlyphMap& glyphs, std::string& error) {
    glyphs.clear();
    if (!IsCaptionFont(font)) return Fail(error, "not a caption font");
    for (int code = 0; code < 256; ++code) {
        std::string cell;
        cell.reserve(64);
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                const auto v = static_cast<unsigned char>(font[PixelAt(code, r, k)]);
                // A cell spends one digit on a pixel, so a larger value could not be written back.
                if (v > 9) return Fail(error, "the caption font has a pixel above 9");
                cell += static_cast<char>('0' + v);
            }
        }
        glyphs[code] = std::move(cell);
    }
    return true;
}

std::string FormatGlyphCells(const GlyphMap& glyphs) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = kCaptionFontHeader;
    out += '\n';
    // The map is ordered by code, so the lines come out in rising code order.
    for (const auto& [code, cell] : glyphs) {
        out += "G\t";
        out += kHex[(code >> 4) & 0xF];
        out += kHex[code & 0xF];
        out += '\t';
        out += cell;
        out += '\n';
    }
    return out;
}

bool ParseGlyphCells(std::string_view text, GlyphMap& glyphs, std::string& error) {
    glyphs.clear();
    const size_t first = text.find('\n');
    if (first == std::string_view::npos) return Fail(error, "not a glyph file");
    std::string_view header = text.substr(0, first);
    // The header is compared here without its CR, so a file with CR LF line ends is accepted too.
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (header != kCaptionFontHeader) return Fail(error, "not a glyph file");
    for (const std::string_view line : pack_text::Lines(text.substr(first + 1))) {
        if (line.empty()) continue;
        // The 69 characters are G, a tab, two hex digits, a tab and 64 pixels.
        if (line.size() != 69 || line[0] != 'G' || line[1] != '\t' || line[4] != '\t' ||
            !IsUpperHex(line[2]) || !IsUpperHex(line[3])) {
            return Fail(error, "a glyph line is malformed");
        }
        const std::string_view cell = line.substr(5);
        if (!std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return Fail(error, "a glyph has a pixel that is not a digit");
        }
        // IsUpperHex has already passed both digits, so two cases are enough: "8B" gives 8 * 16 +
        // 11 = 139.
        auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        const int code = hex(line[2]) * 16 + hex(line[3]);
        if (glyphs.count(code)) return Fail(error, "a glyph is listed twice");
        glyphs[code] = std::string(cell);
    }
    return true;
}

bool ApplyGlyphCells(std::string_view font, const GlyphMap& glyphs, std::string& out,
                     std::string& error) {
    if (!IsCaptionFont(font)) return Fail(error, "not a caption font");
    // Starting from a full copy keeps the pixels of codes that are not in the map. If a later
    // glyph is invalid, out already holds the earlier ones.
    out.assign(font);
    for (const auto& [code, cell] : glyphs) {
        if (code < 0 || code > 255 || cell.size() != 64) return Fail(error, "a glyph is invalid");
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                out[PixelAt(code, r, k)] = static_cast<char>(cell[r * 8 + k] - '0');
            }
        }
    }
    return true;
}

void AddGlyphSupplements(std::string_view language, GlyphMap& glyphs) {
    if (language != "fr") return;
    auto it = glyphs.find(0x8B);
    if (it == glyphs.end()) return;
    // The cell is replaced just when it has no pixel of value 2. The replacement has such pixels,
    // so a second call changes nothing.
    if (it->second.find('2') == std::string::npos) it->second = kDiaeresisI;
}

bool ComposeFont(const std::filesystem::path& group_path, std::string_view game_font,
                 std::string_view translated_font, ComposedFile& composed, std::string& error) {
    composed = ComposedFile{};
    composed.source = group_path;
    // Equal sizes keep the bytes after the font at their old offsets in the group file.
    if (game_font.empty() || game_font.size() != translated_font.size()) {
        return Fail(error, "the caption fonts differ in size");
    }
    std::ifstream in(group_path, std::ios::binary);
    if (!in.is_open()) return Fail(error, "cannot read " + text_paths::Utf8(group_path));
    std::string group(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad()) return Fail(error, "cannot read " + text_paths::Utf8(group_path));
    const std::string name = text_paths::Utf8(group_path.filename());
    const size_t at = Find(group, game_font, 0);
    if (at == std::string_view::npos) return Fail(error, "the caption font is not in " + name);
    // Searching from at + 1 also finds a copy that overlaps the first. With two matches it would
    // be unclear which one to replace.
    if (Find(group, game_font, at + 1) != std::string_view::npos) {
        return Fail(error, "the caption font is in " + name + " more than once");
    }
    composed.AddRange(0, at);
    composed.AddBytes(std::string(translated_font));
    const uint64_t after = at + game_font.size();
    composed.AddRange(after, group.size() - after);
    return true;
}

}  // namespace mb
