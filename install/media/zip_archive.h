// ZIP archives held wholly in memory: validated once, then read entry by entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mb {

struct ZipEntry {
    std::string name;  // "/" separated, case as stored
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t size = 0;
    uint32_t offset = 0;  // of the local header
};

class ZipArchive {
   public:
    using Progress = std::function<bool(uint64_t)>;

    // Takes the bytes and validates the whole central directory; refuses anything that
    // cannot be expanded safely (multi-disk, zip64, encryption, links, unsafe paths).
    bool Parse(std::vector<uint8_t> bytes, std::string* error = nullptr);

    // Reads one entry, checked against its CRC-32. Messages are "<name>: <reason>".
    bool Read(const ZipEntry& entry, std::vector<uint8_t>& output, std::string* error = nullptr,
              const Progress& progress = {}) const;

    // First entry whose name equals the given one, ignoring ASCII case and "\" versus "/".
    const ZipEntry* Find(const std::string& name) const;

    const std::vector<ZipEntry>& entries() const { return entries_; }
    const std::vector<uint8_t>& data() const { return data_; }

   private:
    std::vector<uint8_t> data_;
    std::vector<ZipEntry> entries_;
};

}  // namespace mb
