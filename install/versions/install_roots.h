// The roots of one installation: the folders and files that validation and the import read.
#pragma once

#include <filesystem>

namespace mb {

struct InstallRoots {
    InstallRoots() = default;
    InstallRoots(std::filesystem::path hard_disk_root, std::filesystem::path cd_root)
        : hard_disk(std::move(hard_disk_root)), cd(std::move(cd_root)) {}

    std::filesystem::path hard_disk;  // may be empty
    std::filesystem::path cd;         // may be empty or name a missing folder
    std::filesystem::path image;      // a CD image (ISO, BIN or CUE); may be empty
    std::filesystem::path patch;      // the official patch, ZIP or folder; may be empty
    bool cd_only = false;             // a CD alone; its hard-disk part is made from the CD
};

}  // namespace mb
