// Disc images (the input as a plain image, or placed behind a valid descriptor) and CUE sheets.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "install/media/disc_image.h"

namespace fs = std::filesystem;

// Creates the folder on the first call and returns the same path afterwards. The 40000 zero bytes
// in disc.bin give a fuzzed CUE sheet a real file to name.
static fs::path Dir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("mb-fuzz-disc-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::ofstream(d / "disc.bin") << std::string(40000, '\0');
        return d;
    }();
    return dir;
}

static void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fs::path dir = Dir();
    std::vector<uint8_t> rest(data + 1, data + size);
    // Bit 0 selects the CUE branch. Otherwise the bits above it select the sector format, so one
    // byte steers the whole run.
    if (data[0] & 1) {
        // Input as a CUE sheet beside a data file.
        Write(dir / "sheet.cue", rest);
        std::string error;
        mb::ImageNamedBy(dir / "sheet.cue", &error);
        return 0;
    }
    // Input from sector 16 on (descriptor, then directories), in one of the three formats.
    int format = (data[0] >> 1) % 3;
    // Plain images have 2048-byte sectors holding only data. Raw sectors have 2352 bytes, with the
    // data starting at byte 16 or 24.
    uint32_t sector = format == 0 ? 2048 : 2352, offset = format == 0 ? 0 : format == 1 ? 16 : 24;
    // Counts 16 leading sectors, the input rounded up to whole sectors, and one zero sector at the
    // end: 3000 input bytes give 16 + 2 + 1 = 19.
    size_t sectors = 16 + (rest.size() + 2047) / 2048 + 1;
    std::vector<uint8_t> image(sectors * sector, 0);
    for (size_t s = 16, at = 0; at < rest.size(); ++s, at += 2048)
        std::memcpy(&image[s * sector + offset], &rest[at],
                    std::min<size_t>(2048, rest.size() - at));
    Write(dir / "image.iso", image);
    mb::DiscImage disc;
    if (!disc.Load(dir / "image.iso")) return 0;
    std::ifstream in(dir / "image.iso", std::ios::binary);
    uint8_t buffer[4096];
    for (const mb::DiscEntry& e : disc.entries) {
        disc.Find(e.path);
        // Starts in the middle of the entry and asks for no more than what is left or fits the
        // buffer: a size of 5 reads 3 bytes from offset 2.
        disc.Read(in, e, e.size / 2, buffer,
                  std::min<uint64_t>(sizeof buffer, e.size - e.size / 2));
        disc.Visit(e, [](const uint8_t*, uint64_t) { return true; });
    }
    return 0;
}
