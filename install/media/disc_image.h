// ISO 9660 disc images in plain 2048-byte or raw 2352-byte sectors, opened directly or
// through a CUE sheet. Loaded whole, immutable afterwards, shared and cached by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace mb {

struct DiscEntry {
    std::string path;  // upper case, "/" separated, no version suffix, e.g. DATA/MB.EXE
    uint32_t sector = 0;
    uint64_t size = 0;
};

class DiscImage {
   public:
    using Sink = std::function<bool(const uint8_t*, uint64_t)>;

    static std::shared_ptr<const DiscImage> Open(const std::filesystem::path& path,
                                                 std::string* error = nullptr);

    bool Load(const std::filesystem::path& path, std::string* error = nullptr);
    bool ReadDirectory(std::istream& in, uint32_t sector, uint32_t length, const std::string& dir,
                       int depth);
    bool ReadSector(std::istream& in, uint32_t sector, uint8_t* destination) const;

    const DiscEntry* Find(const std::string& path) const;
    bool Visit(const DiscEntry& entry, const Sink& sink) const;
    // Reads through the caller's binary stream opened on `path`.
    bool Read(std::istream& in, const DiscEntry& entry, uint64_t offset, uint8_t* destination,
              uint64_t length) const;
    bool Sha256(const DiscEntry& entry, std::string& digest) const;

    std::filesystem::path path;
    std::string label;
    std::vector<DiscEntry> entries;
    uint32_t sector_size = 2048;
    uint32_t data_offset = 0;
    uint64_t image_size = 0;
    uint64_t directory_bytes = 0;
    uint64_t file_bytes = 0;
    uint64_t directory_count = 0;
};

// True when the extension, lower-cased, is ".cue" or ".inst".
bool IsCueSheet(const std::filesystem::path& path);

// The data file named by a CUE sheet, or an empty path with the reason in *error.
std::filesystem::path ImageNamedBy(const std::filesystem::path& sheet,
                                   std::string* error = nullptr);

}  // namespace mb
