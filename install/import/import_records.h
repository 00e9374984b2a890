// What the launcher asks the import to do (options) and what the import hands back (result).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "install/discovery/discovery_model.h"

namespace mb {

struct ImportOptions {
    std::filesystem::path hard_disk;
    std::filesystem::path cd;  // empty and not cd_only: the CD folder below hard_disk
    std::filesystem::path image;
    std::filesystem::path patch;
    bool cd_only = false;
    std::filesystem::path destination;  // game/prepared/<edition>
    std::filesystem::path staging;      // empty: the data layout's staging folder
    bool preserve_user_data = true;
    std::shared_ptr<const ImportMedia> media;  // held for the import's length
    // Replaces the file system's rename for every folder move of the transaction.
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>
        rename;
    int32_t max_attempts = 50;
    int32_t retry_delay_ms = 200;
    std::function<bool()> game_running;  // asked once under the lock; true refuses the import
};

struct ImportResult {
    bool ok = false;
    bool cancelled = false;
    std::string message;
    std::string version;
    std::string name;
    std::string original_version;
    std::string prepared_version;
    bool official_patch_added = false;
    bool cd_from_image = false;
    bool hd_from_cd = false;
    std::vector<std::string> scripts_derived;
    int64_t files = 0;
    int64_t bytes = 0;
    std::filesystem::path install_dir;
    bool busy = false;
    std::string detail;  // the transaction's failure line
};

}  // namespace mb
