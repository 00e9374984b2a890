// A byte source over memory for the fuzz targets.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "install/media/byte_source.h"

namespace mbfuzz {

class MemorySource final : public mb::ByteSource {
   public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* buffer, uint64_t length) override {
        // Subtracting after the offset check avoids the overflow that offset + length could have.
        // An empty read at the very end succeeds, and skips memcpy because an empty vector may
        // have a null data pointer.
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        if (length) std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }

   private:
    std::vector<uint8_t> bytes_;
};

}  // namespace mbfuzz
