// Files only their owner may read (receipts, the client id): created with mode 0600 in folders
// made with 0700, written to a temporary file, synced and renamed into place.
#pragma once

#include <filesystem>
#include <string_view>

namespace mb {

bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace mb
