// Path keys shared by the folder walk, the candidate evaluation and the discovery driver.
#pragma once

#include <filesystem>
#include <string>

namespace mb::discovery {

// The weakly canonical path, or the path itself when that cannot be computed.
std::filesystem::path Canonical(const std::filesystem::path& path);
// The file name as UTF-8 with ASCII letters lower-cased.
std::string NameOf(const std::filesystem::path& path);
// The identity key: UTF-8 text of the lexically normal canonical path.
std::string KeyOf(const std::filesystem::path& path);
// The same folder by key, or strictly inside it.
bool Within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace mb::discovery
