// Inno Setup 5.5 and 5.6 Unicode installers: recognition, setup data, the game files they
// would install, and their extraction from chunks and slice files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/media/byte_source.h"

namespace mb {

struct InnoPart {
    uint64_t data_index = 0;
    uint64_t offset = 0;       // position in the file
    uint64_t stored_size = 0;  // bytes the data entry holds
    uint64_t size = 0;         // bytes contributed; differs when stored as a zlib stream
};

struct InnoFile {
    std::string path;  // relative to the game folder, "/" separated
    uint64_t size = 0;
    std::vector<InnoPart> parts;
};

using InnoSliceOpener = std::function<std::unique_ptr<ByteSource>(const std::string& name)>;

class InnoSetup {
   public:
    struct Data {
        uint32_t first_slice = 0;
        uint32_t last_slice = 0;
        uint32_t start_offset = 0;
        uint64_t chunk_offset = 0;
        uint64_t size = 0;
        uint64_t chunk_size = 0;
        std::array<uint8_t, 20> sha1{};
        uint16_t flags = 0;
    };

    // Receives (file, offset in the file, bytes, count); false stops the extraction.
    using Writer = std::function<bool(const InnoFile&, uint64_t, const uint8_t*, uint64_t)>;

    // Empty result with an empty error for anything that is not an Inno Setup installer;
    // empty with a message for the player when a recognised installer cannot be used.
    static std::unique_ptr<InnoSetup> Open(std::unique_ptr<ByteSource> source,
                                           const std::string& name, InnoSliceOpener open_slice,
                                           std::string& error);

    uint64_t total_size() const;

    // Decodes every game file and hands its bytes to write. `cancelled`, when set, is polled
    // while decoded bytes are skipped; a cancel ends like a refusing write (error left empty).
    bool Extract(const Writer& write, std::string& error,
                 const std::function<bool()>& cancelled = {}) const;

    std::unique_ptr<ByteSource> source;
    std::string base_name;
    InnoSliceOpener open_slice;
    std::vector<InnoFile> files;
    std::vector<Data> data_entries;
    uint64_t data_offset = 0;
    uint32_t slices_per_disk = 1;
    uint32_t compression = 0;
};

// Candidate file names of a slice, in the order to try.
std::vector<std::string> InnoSliceNames(const std::string& base, uint64_t slice,
                                        uint32_t slices_per_disk);

std::array<uint8_t, 20> InnoSha1(const void* bytes, uint64_t length);

}  // namespace mb
