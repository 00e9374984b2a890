/*
 * Gives callers sized, random-access reads over a whole file or over one entry of a disc image.
 * Both factories open the stream before they hand out a source and return an empty pointer when
 * that fails. Each source moves the position of its own stream on every non-empty read, so two
 * threads must not read from one source at once.
 */
#include "install/media/byte_source.h"

#include <fstream>

namespace mb {

namespace fs = std::filesystem;

namespace {

class FileSource final : public ByteSource {
   public:
    std::ifstream stream;
    uint64_t bytes = 0;

    uint64_t size() const override { return bytes; }

    bool Read(uint64_t offset, void* buffer, uint64_t length) override {
        // Subtracting avoids the overflow that offset + length could have; with 10 bytes, offset 8
        // takes length 2 but not 3.
        if (offset > bytes || length > bytes - offset) return false;
        if (length == 0) return true;
        // An earlier short read leaves the fail bit set, and seekg would then do nothing.
        stream.clear();
        stream.seekg(static_cast<std::streamoff>(offset));
        stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return static_cast<uint64_t>(stream.gcount()) == length;
    }
};

class DiscSource final : public ByteSource {
   public:
    std::shared_ptr<const DiscImage> image;
    DiscEntry entry;
    std::ifstream stream;

    uint64_t size() const override { return entry.size; }

    bool Read(uint64_t offset, void* buffer, uint64_t length) override {
        return image->Read(stream, entry, offset, static_cast<uint8_t*>(buffer), length);
    }
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const fs::path& path) {
    auto source = std::make_unique<FileSource>();
    source->stream.open(path, std::ios::binary);
    std::error_code ec;
    source->bytes = fs::file_size(path, ec);
    // A failed size query is turned into the closed-stream case tested next.
    if (ec) source->stream.close();
    if (!source->stream.is_open()) return {};
    return source;
}

std::unique_ptr<ByteSource> OpenDiscSource(std::shared_ptr<const DiscImage> image,
                                           const DiscEntry& entry) {
    if (!image) return {};
    auto source = std::make_unique<DiscSource>();
    // Shared ownership keeps the image alive as long as the source.
    source->image = std::move(image);
    source->entry = entry;
    source->stream.open(source->image->path, std::ios::binary);
    if (!source->stream.is_open()) return {};
    return source;
}

}  // namespace mb
