// The repack cabinet's block stream: the input is the cabinet, accepted by its own digest so
// that decoding is reached.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "install/media/repack_disc.h"
#include "install/versions/sha256.h"
#include "iso_writer.h"

namespace fs = std::filesystem;
using namespace mbtest;

// The first three bytes choose the layout and the rest becomes the cabinet, so a change to the
// header bytes moves blocks without touching the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process. The process id keeps parallel fuzzers out of each other's files, and
    // TMPDIR is set only after the base path has been taken from the old value.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("mb-fuzz-cab-" + std::to_string(getpid()));
        fs::create_directories(d / "tmp");
        setenv("TMPDIR", (d / "tmp").c_str(), 1);
        return d;
    }();
    if (size < 3) return 0;
    std::vector<uint8_t> cab(data + 3, data + size);
    mb::RepackLayout layout;
    layout.cabinet_size = cab.size();
    layout.first_block = data[0] % 64;
    layout.blocks = data[1] % 16 + 1;
    // A third byte of 3 gives 3072 uncompressed bytes and puts the data resource at offset 1024,
    // inside the output unless both are zero.
    layout.uncompressed = uint64_t(data[2]) * 1024;
    layout.data_res_offset = layout.uncompressed / 3;
    layout.cabinet_sha256 = mb::Sha256Hex(cab.data(), cab.size());
    layout.data_res_sha256 = std::string(64, '0');
    WriteFile(dir / "d.iso",
              BuildIso(IsoDir("", {IsoDir("SETUP", {IsoFile("DATA1.CAB;1", cab)})})));
    auto image = mb::DiscImage::Open(dir / "d.iso");
    if (!image) return 0;
    mb::DiscoveryResult result;
    mb::ExpandRepack(image, *image->Find("SETUP/DATA1.CAB"), {}, result, layout);
    return 0;
}
