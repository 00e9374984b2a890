// Small path helpers of the game-text readers: the UTF-8 form of a path for messages and
// keys, and the case-insensitive resolution of a relative path under a game folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::text_paths {

// The path's bytes as UTF-8 text (on Linux the path's own bytes).
inline std::string Utf8(const std::filesystem::path& path) {
    return path.native();
}

// Appends the components of `relative` ('/' or '\' separated) to `folder`, taking each one as
// written when it exists and otherwise the first entry of the folder equal to it ignoring
// ASCII letter case; never fails (a missing file shows when the caller opens it).
std::filesystem::path ResolveNoCase(const std::filesystem::path& folder, std::string_view relative);

}  // namespace mb::text_paths
