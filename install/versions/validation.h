// Validation of an installation against the catalogue: which release it is, whether it can be
// played, and one message for the player when it cannot.
#pragma once

#include <filesystem>

#include "install/versions/install_check.h"
#include "install/versions/install_roots.h"

namespace mb {

// The roots of one folder: the folder and its CD subfolder (found ignoring case).
InstallRoots RootsOf(const std::filesystem::path& folder);

InstallCheck ValidateRoots(const InstallRoots& roots);
InstallCheck ValidateSource(const std::filesystem::path& folder);
// A prepared game folder: validated as a folder, then compared with its install.ini.
InstallCheck ValidateInstalled(const std::filesystem::path& folder);

}  // namespace mb
