// Builds ZIP archives byte by byte, with every field a test may want to bend.
#pragma once

#include <string>
#include <vector>

#include "deflate_writer.h"
#include "install/media/inflate.h"
#include "test_util.h"

namespace mbtest {

// Describes one record. The header fields are written as given and are not checked against the
// data, which is how damaged archives are made. attributes goes only into the central directory.
struct ZipItem {
    std::string name;
    std::vector<uint8_t> data;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t attributes = 0;
    bool descriptor_zeros = false;  // local header carries zero CRC and sizes
    bool override_sizes = false;    // use the sizes/crc below instead of the real ones
    uint32_t crc = 0, csize = 0, usize = 0;
};

// Appends the local records to out while collecting the directory records in central, then joins
// them and adds the end record. An empty list gives just the 22-byte end record. The entry count
// is written in 16 bits, so at most 65535 items can be described correctly.
inline std::vector<uint8_t> BuildZip(const std::vector<ZipItem>& items, std::string comment = {},
                                     int comment_length_delta = 0) {
    std::vector<uint8_t> out, central;
    for (const ZipItem& item : items) {
        // Only method 8 compresses. Another number, such as 12, is written to the headers while
        // the data stays raw.
        std::vector<uint8_t> payload = item.method == 8 ? ZlibDeflate(item.data, 6) : item.data;
        // The checksum covers the uncompressed data, whichever method is used.
        uint32_t crc = mb::Crc32(item.data.data(), item.data.size());
        uint32_t csize = static_cast<uint32_t>(payload.size());
        uint32_t usize = static_cast<uint32_t>(item.data.size());
        if (item.override_sizes) {
            crc = item.crc;
            csize = item.csize;
            usize = item.usize;
        }
        // Taken before the header is appended, because the directory must point to its first byte.
        uint32_t offset = static_cast<uint32_t>(out.size());
        Add32(out, 0x04034B50);
        Add16(out, 20);
        Add16(out, item.flags);
        Add16(out, item.method);
        Add32(out, 0);
        // Zeros go only into the local header; the directory below keeps the real values.
        Add32(out, item.descriptor_zeros ? 0 : crc);
        Add32(out, item.descriptor_zeros ? 0 : csize);
        Add32(out, item.descriptor_zeros ? 0 : usize);
        Add16(out, static_cast<uint32_t>(item.name.size()));
        Add16(out, 0);
        out.insert(out.end(), item.name.begin(), item.name.end());
        out.insert(out.end(), payload.begin(), payload.end());

        Add32(central, 0x02014B50);
        // The upper byte, 3, names Unix as the host system, which gives the upper half of the
        // attributes its meaning as a file mode.
        Add16(central, 0x031E);
        Add16(central, 20);
        Add16(central, item.flags);
        Add16(central, item.method);
        Add32(central, 0);
        Add32(central, crc);
        Add32(central, csize);
        Add32(central, usize);
        Add16(central, static_cast<uint32_t>(item.name.size()));
        Add16(central, 0);
        Add16(central, 0);
        Add16(central, 0);
        Add16(central, 0);
        Add32(central, item.attributes);
        Add32(central, offset);
        central.insert(central.end(), item.name.begin(), item.name.end());
    }
    // Must be taken before central is appended, while out still ends where the directory will
    // begin.
    uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Add32(out, 0x06054B50);
    Add16(out, 0);
    Add16(out, 0);
    Add16(out, static_cast<uint32_t>(items.size()));
    Add16(out, static_cast<uint32_t>(items.size()));
    Add32(out, static_cast<uint32_t>(central.size()));
    Add32(out, cd_offset);
    // With a comment of 9 characters and a delta of -1 the record claims 8, though all 9 are
    // written.
    Add16(out, static_cast<uint32_t>(static_cast<int>(comment.size()) + comment_length_delta));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// Keeps the text as it is; compression for method 8 happens in BuildZip.
inline ZipItem File(std::string name, std::string text, uint16_t method = 0) {
    ZipItem item;
    item.name = std::move(name);
    item.data = Bytes(text);
    item.method = method;
    return item;
}

}  // namespace mbtest
