// ZIP directory parsing and reading of every accepted entry.
#include <cstdint>
#include <vector>

#include "install/media/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mb::ZipArchive zip;
    std::string error;
    if (!zip.Parse(std::vector<uint8_t>(data, data + size), &error)) return 0;
    std::vector<uint8_t> out;
    for (const mb::ZipEntry& e : zip.entries()) {
        zip.Read(e, out, &error);
        zip.Find(e.name);
    }
    return 0;
}
