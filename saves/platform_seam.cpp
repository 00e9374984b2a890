/*
 * Forwards the save module's path helpers to the platform layer, turning the edition id from a
 * view into an owned string on the way.
 */
#include "saves/platform_seam.h"

#include "host/platform/layout.h"
#include "host/platform/paths.h"

namespace mb::save {
namespace fs = std::filesystem;

std::string PathText(const fs::path& path) { return mb::PathToUtf8(path); }

bool SafeRemovalTarget(const fs::path& path, const fs::path& root) {
    return mb::IsSafeRemovalTarget(path, root);
}

std::string EditionFolderName(std::string_view edition_id) {
    return mb::EditionFolder(std::string(edition_id));
}

}  // namespace mb::save
