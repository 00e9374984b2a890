/*
 * Builds the texts by which paths are compared. KeyOf goes through Canonical, so different
 * spellings of one existing folder, including through links, share a key, while NameOf looks at
 * the last component only.
 */
#include "install/discovery/path_keys.h"

#include "host/platform/paths.h"
#include "install/media/path_rules.h"

namespace mb::discovery {

namespace fs = std::filesystem;

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec || out.empty() ? path : out;
}

std::string NameOf(const fs::path& path) {
    return media::AsciiLower(PathToUtf8(path.filename()));
}

std::string KeyOf(const fs::path& path) {
    return PathToUtf8(Canonical(path).lexically_normal());
}

bool Within(const fs::path& path, const fs::path& folder) {
    return KeyOf(path) == KeyOf(folder) || IsPathInside(path, folder);
}

}  // namespace mb::discovery
