// The game's default CONFIG text and the group-file name rules the import relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

// CONFIG exactly as the game's installer writes it for a full hard-disk install (CR LF lines).
std::string InstallerConfig(bool captions);

// True for "GROUPnn": 7 bytes, GROUP in any case, two decimal digits.
bool IsGroupFileName(std::string_view name);

// Size of a group file's directory (2 + 22 x count); true when count is not 0 and it fits.
bool GroupHeaderSize(const std::vector<uint8_t>& first_bytes, int64_t file_size, uint64_t& out);

}  // namespace mb
