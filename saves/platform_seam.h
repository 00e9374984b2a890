// The platform path helpers the save module uses, under the names it uses them by.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::save {

// The path's native bytes taken as UTF-8 text.
std::string PathText(const std::filesystem::path& path);
// True when path lies strictly inside root (canonical forms, element by element), neither is
// empty and neither is a file-system root.
bool SafeRemovalTarget(const std::filesystem::path& path, const std::filesystem::path& root);
// ASCII letters, digits and '-' kept, every other byte '_'; "gog-en" for an empty id.
std::string EditionFolderName(std::string_view edition_id);

}  // namespace mb::save
