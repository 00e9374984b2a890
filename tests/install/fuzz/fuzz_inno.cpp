// Inno Setup installers: the raw file, fuzzed setup blocks behind valid framing, and fuzzed
// chunk bytes behind a valid setup, then extraction of whatever opens.
#include <cstdint>
#include <vector>

#include "inno_writer.h"
#include "install/media/inno_setup.h"
#include "memory_source.h"

using namespace mbtest;

static void OpenAndExtract(std::vector<uint8_t> exe) {
    std::string error;
    auto setup = mb::InnoSetup::Open(std::make_unique<mbfuzz::MemorySource>(std::move(exe)),
                                     "setup.exe", {}, error);
    if (!setup) return;
    setup->Extract([](const mb::InnoFile&, uint64_t, const uint8_t*, uint64_t) { return true; },
                   error);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> rest(data + 2, data + size);
    switch (data[0] % 3) {
        case 0:
            OpenAndExtract(rest);
            break;
        case 1: {
            // A valid loader table and version, the input split into the two setup blocks.
            static const std::vector<uint8_t> prefix = [] {
                InnoBuilt built = InnoWriter::Build(InnoFixture{});
                built.exe.resize(0x440);
                return built.exe;
            }();
            InnoBuilt built;
            built.exe = prefix;
            size_t cut = std::min<size_t>(rest.size(), data[1] * 16u);
            InnoWriter::Block(built.exe, std::vector<uint8_t>(rest.begin(), rest.begin() + cut),
                              false);
            InnoWriter::Block(built.exe, std::vector<uint8_t>(rest.begin() + cut, rest.end()),
                              false);
            OpenAndExtract(built.exe);
            break;
        }
        default: {
            // A valid setup with one file whose chunk holds the input.
            InnoFixture f;
            f.compress_blocks = false;
            f.compression = data[1] & 1 ? 4 : 3;
            if (data[1] & 2) f.chunk_stored[0] = true;
            InnoDataEntry d;
            d.bytes.assign(data[1] * 37u, 0);
            d.call_filter = data[1] & 4;
            f.data = {d};
            InnoFileEntry e;
            e.destination = "{app}\\F";
            f.files = {e};
            InnoBuilt built = InnoWriter::Build(f);
            uint32_t data_offset =
                built.exe[0x200 + 36] | built.exe[0x200 + 37] << 8 | built.exe[0x200 + 38] << 16;
            built.exe.resize(data_offset + 4);
            built.exe.insert(built.exe.end(), rest.begin(), rest.end());
            OpenAndExtract(built.exe);
            break;
        }
    }
    return 0;
}
