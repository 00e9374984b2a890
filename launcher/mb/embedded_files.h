// Files compiled into the program: tables of {name, bytes, size} ended by an entry without a
// name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mb {

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    uint64_t size;
};

extern const EmbeddedFile kHeaderArtFiles[];
extern const size_t kHeaderArtFilesCount;
extern const EmbeddedFile kPageIconFiles[];
extern const size_t kPageIconFilesCount;

// The entry of that exact name, or null.
const EmbeddedFile* FindEmbedded(const EmbeddedFile* table, const char* name);

}  // namespace mb
