// Sized random-access byte sources over a file or over one file inside a disc image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "install/media/disc_image.h"

namespace mb {

class ByteSource {
   public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // True when exactly length bytes from offset were copied into buffer.
    virtual bool Read(uint64_t offset, void* buffer, uint64_t length) = 0;
};

std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& path);
std::unique_ptr<ByteSource> OpenDiscSource(std::shared_ptr<const DiscImage> image,
                                           const DiscEntry& entry);

}  // namespace mb
