// Helpers of the import tests: a prepared-folders root, the options for a folder installation,
// and a look at what a prepared folder holds.
#pragma once

#include "install/import/import_game.h"
#include "synthetic_catalogue.h"

namespace mbtest {

struct PreparedRoot {
    TempDir dir;
    fs::path destination() const { return dir / "game/prepared/t-edition"; }
    fs::path backup() const { return dir / "game/prepared/t-edition.old"; }
    fs::path staging() const { return dir / "user/cache/staging"; }
};

inline mb::ImportOptions FolderImport(const fs::path& installation, const PreparedRoot& root) {
    mb::ImportOptions o;
    o.hard_disk = installation;
    o.destination = root.destination();
    o.staging = root.staging();
    o.retry_delay_ms = 0;
    return o;
}

inline std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out.push_back(it->path().lexically_relative(folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace mbtest
