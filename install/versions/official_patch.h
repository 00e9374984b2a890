// The publisher's 1.2 patch, loaded from a folder or a ZIP archive (also nested) into memory:
// the 1.2 executable and the 1.2 copies of two companion scripts, with their digests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mb {

struct PatchFile {
    std::string name;  // "PATCH/" + upper-case file name
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string sha256;
};

// The patch's three file names: the executable, the group-2 script, the group-24 script.
extern const std::array<const char*, 3> kPatchNames;

// True when the name, upper-cased, is one of the three (no folder part).
bool IsPatchFileName(const std::string& name);

class OfficialPatch {
   public:
    // A folder or an archive; archives are cached by path while size and time are unchanged.
    static std::shared_ptr<const OfficialPatch> Load(const std::filesystem::path& path,
                                                     std::string* error = nullptr);
    // The member whose name equals the given one ignoring case ("PATCH/..." included).
    const PatchFile* Find(const std::string& name) const;

    std::vector<PatchFile> files;  // ascending name order
};

}  // namespace mb
