// The import plan: every file the prepared game folder will hold, where each comes from, the
// byte total, and the identity of the release that validation accepted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "install/versions/install_roots.h"
#include "install/versions/source_set.h"

namespace mb {

struct ImportFile {
    SourceFile source;
    std::filesystem::path destination;  // relative, "/" separated
};

struct ImportPlan {
    std::vector<ImportFile> files;
    int64_t bytes = 0;
    std::string version;
    std::string name;
    std::string exe_sha256;
    std::string original_version;
    std::string prepared_version;
    bool official_patch_added = false;
    bool cd_from_image = false;
    bool hd_from_cd = false;
    std::vector<std::string> scripts_derived;
};

bool BuildImportPlan(const InstallRoots& roots, ImportPlan* plan, std::string* error);
bool BuildImportPlan(const std::filesystem::path& root, ImportPlan* plan, std::string* error);

}  // namespace mb
