// Writes a fixture installer into a folder and opens it the way the installer search does.
#pragma once

#include "inno_writer.h"
#include "install/media/byte_source.h"
#include "install/media/inno_setup.h"
#include "test_util.h"

namespace mbtest {

// location is the index of the data entry that holds the file's bytes, so two files may name the
// same one.
inline InnoFileEntry AppFile(std::string destination, uint32_t location) {
    InnoFileEntry e;
    e.destination = std::move(destination);
    e.location = location;
    return e;
}

// Entries given the same chunk number are compressed together, and by default all share chunk 0.
inline InnoDataEntry DataOf(std::vector<uint8_t> bytes, int chunk = 0) {
    InnoDataEntry d;
    d.bytes = std::move(bytes);
    d.chunk = chunk;
    return d;
}

struct OpenedInno {
    std::unique_ptr<mb::InnoSetup> setup;
    std::string error;
};

// Slices go beside the executable under the names chosen at build time. Another name for the
// executable does not rename them.
inline void WriteInstaller(const TempDir& dir, const InnoBuilt& built,
                           const std::string& name = "setup.exe") {
    WriteFile(dir / name, built.exe);
    for (const auto& [slice, bytes] : built.slices) WriteFile(dir / slice, bytes);
}

inline OpenedInno OpenInstaller(const TempDir& dir, const std::string& name = "setup.exe") {
    OpenedInno out;
    // The slice callback holds its own copy of the folder path, so it does not depend on the
    // caller's TempDir reference if it is called after this function returns.
    fs::path folder = dir.path();
    out.setup = mb::InnoSetup::Open(
        mb::OpenFileSource(dir / name), name,
        [folder](const std::string& slice) { return mb::OpenFileSource(folder / slice); },
        out.error);
    return out;
}

inline OpenedInno BuildAndOpen(const TempDir& dir, const InnoFixture& f) {
    WriteInstaller(dir, InnoWriter::Build(f));
    return OpenInstaller(dir);
}

// Extracts into memory: path -> bytes, and the order of (path, offset) writes.
struct Extracted {
    bool ok = false;
    std::string error;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::pair<std::string, uint64_t>> writes;
};

// A stop_after of 2 accepts two writes and refuses the third, which tests how an extraction ends
// when its sink gives up. A negative value sets no limit.
inline Extracted ExtractAll(const mb::InnoSetup& setup, int stop_after = -1) {
    Extracted out;
    // Buffers get their full size in advance, so writes may arrive in any order, and a range that
    // was never written stays zero.
    for (const mb::InnoFile& f : setup.files) out.files[f.path].assign(f.size, 0);
    int calls = 0;
    out.ok = setup.Extract(
        [&](const mb::InnoFile& f, uint64_t offset, const uint8_t* bytes, uint64_t n) {
            if (stop_after >= 0 && calls++ >= stop_after) return false;
            auto& v = out.files[f.path];
            // Refuses a write beyond the announced size instead of growing the buffer, so such a
            // write reaches the extractor as a failure.
            if (offset + n > v.size()) return false;
            std::copy(bytes, bytes + n, v.begin() + static_cast<std::ptrdiff_t>(offset));
            // Recorded after the copy, so refused writes do not appear in the list.
            out.writes.push_back({f.path, offset});
            return true;
        },
        out.error);
    return out;
}

}  // namespace mbtest
