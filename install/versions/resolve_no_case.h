// Finds a game-relative path in a folder whose entries may be named in any letter case.
#pragma once

#include <filesystem>
#include <string_view>

namespace mb {

// base followed by the components of relative ("/" or "\" separated, empty ones skipped),
// each written as the file system names the entry that matched it ignoring ASCII case.
// Never fails; the result may name something that does not exist.
std::filesystem::path ResolveNoCase(const std::filesystem::path& base, std::string_view relative);

}  // namespace mb
