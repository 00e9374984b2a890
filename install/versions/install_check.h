// The validation verdict of one installation, as discovery and its callers read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mb {

struct InstallCheck {
    bool valid = false;
    // When not valid: 0 no executable, 1 unknown executable, 2 release not supported,
    // 3 files missing or different.
    int32_t reason = 0;
    std::vector<std::string> wrong_files;
    std::vector<std::string> missing_files;
    bool uses_patch = false;
    std::string summary;
    std::string release_label;
};

}  // namespace mb
