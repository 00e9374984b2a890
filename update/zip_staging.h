// Unpacking a verified ZIP update package into the workspace's staging folder under strict
// limits, locating the folder that holds the program, checking and listing the staged tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrv::update {

struct ZipLimits {
    uint64_t max_unpacked_bytes = 1073741824;
    uint64_t max_entries = 4096;
    uint64_t max_archive_bytes = 536870912;
};

bool IsSymlinkZipEntry(uint32_t attributes);
bool ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& staging,
                const ZipLimits& limits, std::string& error);
bool ResolveStagingRoot(const std::filesystem::path& staging,
                        const std::vector<std::string>& required, std::filesystem::path& root,
                        std::string& error);
bool ValidateStaging(const std::filesystem::path& root, const std::vector<std::string>& required,
                     std::string& error);
std::vector<std::string> ListStagingFiles(const std::filesystem::path& root, std::string& error);

}  // namespace qrv::update
