// Reads single members of the game's group files (GROUPnn) on the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mb {

// Reads member `name` (compared with the directory's names upper-cased) of the group file at
// `group_path` into `out`; `start_out` (optional) receives the member's offset.
bool ReadGroupResource(const std::filesystem::path& group_path, std::string_view name,
                       std::string& out, uint32_t* start_out, std::string& error);

}  // namespace mb
