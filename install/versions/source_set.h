// One view of the player's game files by game-relative name ("CD/DATA/MASTER", "CONFIG",
// "PATCH/MB_V12.EXE") over a hard-disk folder, a CD folder, a disc image and the loaded
// official patch. In CD-only mode the hard-disk half (CONFIG, DATA/GROUPnn) is made from the CD.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "install/media/disc_image.h"
#include "install/versions/install_roots.h"
#include "install/versions/official_patch.h"

namespace mb {

struct SourceFile {
    using Sink = std::function<bool(const uint8_t*, uint64_t)>;

    std::filesystem::path path;
    std::shared_ptr<const DiscImage> image;
    const DiscEntry* entry = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string sha256;
    uint64_t offset = 0;
    int64_t size = 0;
    bool found = false;

    // Bytes from `offset` to the end of the underlying file, in order.
    bool Visit(const Sink& sink) const;
    bool Read(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const;
    bool Sha256(std::string& out) const;
    // A plain file of the installation (neither on an image nor held in memory).
    bool plain() const { return !entry && !data; }
};

struct SourceEntry {
    std::filesystem::path name;
    SourceFile file;
};

class SourceSet {
   public:
    explicit SourceSet(const InstallRoots& roots);

    SourceFile Find(const std::string& name) const;
    bool FromImage(const std::string& name) const;
    bool FromPatch(const std::string& name) const;
    bool Exists(const std::string& name) const;
    bool List(const std::string& folder, std::vector<SourceEntry>& out,
              std::string* error = nullptr) const;
    std::string Hash(const std::string& name);

    const InstallRoots& roots() const { return roots_; }

   private:
    std::filesystem::path Real(const std::string& name) const;
    SourceFile FindStored(const std::string& name) const;
    SourceFile HardDiskGroup(const std::string& name) const;

    InstallRoots roots_;
    std::shared_ptr<const DiscImage> image_;
    std::shared_ptr<const OfficialPatch> patch_;
    std::vector<std::pair<std::string, std::string>> hashes_;
};

}  // namespace mb
