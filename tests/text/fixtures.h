// Builders of the small game files and text packs the text tests need, made from the formats.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "text/embedded_packs.h"

namespace mbtest {

inline void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void Set32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A fresh folder under the system's temporary directory, removed at the end of the test.
class TempDir {
   public:
    TempDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("mb-text-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const {
        const auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

   private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A group file: count, 22-byte directory entries (name, start), then the members in order.
inline std::string GroupFile(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out;
    Put16(out, static_cast<uint16_t>(members.size()));
    uint32_t start = 2 + 22 * static_cast<uint32_t>(members.size());
    for (const auto& [name, data] : members) {
        std::string entry(22, '\0');
        entry.replace(0, std::min<size_t>(name.size(), 13), name.substr(0, 13));
        Set32(entry, 14, start);
        out += entry;
        start += static_cast<uint32_t>(data.size());
    }
    for (const auto& m : members) out += m.second;
    return out;
}

// One speech entry of a synthetic VOICES file.
struct VoiceSpec {
    std::string id;
    std::vector<std::string> pages;  // in the game's code page
    std::string audio;
    uint32_t header8 = 0x11223344;  // carried header bytes 8..11
};

// A VOICES file with its index at 12 and 0x8000; entries laid out in `file_order` (indexes
// into `entries`), each with its header's audio position and length naming its own audio.
inline std::string VoicesBytes(const std::vector<VoiceSpec>& entries,
                               std::vector<size_t> file_order = {}) {
    if (file_order.empty()) {
        for (size_t i = 0; i < entries.size(); ++i) file_order.push_back(i);
    }
    std::string out(0x8000 + 4 * entries.size(), '\0');
    Set32(out, 0, static_cast<uint32_t>(entries.size()));
    Set32(out, 4, 12);
    Set32(out, 8, 0x8000);
    for (size_t i = 0; i < entries.size(); ++i) {
        out.replace(12 + 8 * i, std::min<size_t>(8, entries[i].id.size()),
                    entries[i].id.substr(0, 8));
    }
    for (size_t k : file_order) {
        const VoiceSpec& e = entries[k];
        Set32(out, 0x8000 + 4 * k, static_cast<uint32_t>(out.size()));
        std::string text;
        for (const auto& p : e.pages) text += p + std::string(1, '\0');
        const uint32_t audio_at = static_cast<uint32_t>(out.size() + 24 + text.size());
        Put32(out, audio_at);
        Put32(out, static_cast<uint32_t>(e.audio.size()));
        Put32(out, e.header8);
        Put32(out, 0x55667788);
        Put32(out, static_cast<uint32_t>(text.size()));
        Put32(out, static_cast<uint32_t>(e.pages.size()));
        out += text;
        out += e.audio;
    }
    return out;
}

// A 64,778-byte caption font: "RIX3", header bytes, and a picture whose glyph cells hold
// pixel values 0..2 (a hollow box of 1s for every code).
inline std::string CaptionFont() {
    std::string font(64778, '\0');
    font.replace(0, 4, "RIX3");
    for (size_t i = 4; i < 778; ++i) font[i] = static_cast<char>(i * 7);
    for (int code = 0; code < 256; ++code) {
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k < 8; ++k) {
                const bool edge = r == 0 || r == 7 || k == 0 || k == 7;
                font[778 + ((code / 16) * 8 + r) * 320 + (code % 16) * 8 + k] = edge ? 1 : 0;
            }
        }
    }
    for (size_t i = 778 + 128 * 320; i < font.size(); ++i) font[i] = static_cast<char>(200);
    return font;
}

// A font file: glyph table of offsets, then width, height and pixels of each glyph.
struct Glyph {
    uint16_t width;
    uint16_t height;
    char fill;
};

inline std::string FontFile(const std::vector<Glyph>& glyphs) {
    std::string blocks;
    std::string table;
    uint32_t offset = static_cast<uint32_t>(4 * glyphs.size());
    for (const auto& g : glyphs) {
        Put32(table, offset);
        std::string block;
        Put16(block, g.width);
        Put16(block, g.height);
        block.append(size_t{g.width} * g.height, g.fill);
        offset += static_cast<uint32_t>(block.size());
        blocks += block;
    }
    return table + blocks;
}

// A sprite file: header word, 6-byte entries (offset, length), then the records packed.
inline std::string SpriteFile(const std::vector<std::string>& records, uint16_t top_bit = 0) {
    std::string out;
    Put16(out, static_cast<uint16_t>(records.size() | top_bit));
    uint32_t offset = 2 + 6 * static_cast<uint32_t>(records.size());
    for (const auto& r : records) {
        Put32(out, r.empty() ? 0 : offset);
        Put16(out, static_cast<uint16_t>(r.size()));
        offset += static_cast<uint32_t>(r.size());
    }
    for (const auto& r : records) out += r;
    return out;
}

// A synthetic embedded pack table, installed for the lifetime of the object.
class ScopedPacks {
   public:
    explicit ScopedPacks(std::map<std::string, std::string> packs) : packs_(std::move(packs)) {
        for (const auto& [name, data] : packs_) {
            table_.push_back({name.c_str(), data.c_str(), data.size()});
        }
        table_.push_back({nullptr, nullptr, 0});
        previous_ = mb::UseTranslationFiles(table_.data());
    }
    ~ScopedPacks() { mb::UseTranslationFiles(previous_); }
    ScopedPacks(const ScopedPacks&) = delete;
    ScopedPacks& operator=(const ScopedPacks&) = delete;

   private:
    std::map<std::string, std::string> packs_;
    std::vector<mb::TranslationFile> table_;
    const mb::TranslationFile* previous_ = nullptr;
};

}  // namespace mbtest
