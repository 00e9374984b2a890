// The game's speech file VOICES: index, entry headers and caption texts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mb {

inline constexpr uint32_t kVoicesOffsetTable = 0x8000;
inline constexpr uint32_t kVoicesMaxEntries = 4094;
inline constexpr uint32_t kVoicesMaxPages = 64;

struct VoicesEntry {
    std::string id;
    uint32_t offset = 0;
    uint32_t end = 0;
    std::array<unsigned char, 16> header{};  // audio position, audio length, 8 bytes kept
    uint32_t text_size = 0;
    uint32_t pages = 0;
    std::string text;  // `pages` NUL-terminated strings in the game's code page
};

struct VoicesFile {
    uint64_t file_size = 0;
    uint32_t data_start = 0;
    std::vector<VoicesEntry> entries;  // in index order
};

bool ReadVoices(const std::filesystem::path& path, VoicesFile& file, std::string& error);
std::vector<std::string> VoicesPages(const std::string& text);

}  // namespace mb
