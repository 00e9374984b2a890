// The folder walk of one search: depth first, bounded in depth and folder count, never out of
// the searched folder through links and never into a folder twice. It records the folders that
// look like the game and the images, patch sources, CD folders and other programs it meets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "install/discovery/discovery_model.h"

namespace mb::discovery {

// One place where the walk saw game files.
struct Finding {
    std::filesystem::path path;
    bool has_exe = false;
    bool has_cd = false;
    bool is_cd = false;
    bool has_start_file = false;
    bool is_demo = false;
    std::filesystem::path patched_exe;
};

// How strongly a finding looks like an installation (2, 1 or 0).
int Rank(const Finding& finding);

// What one folder search found beside the installations.
struct Media {
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> patches;
};

struct Scanner {
    using Stack = std::vector<std::pair<std::filesystem::path, uint32_t>>;

    Scanner(std::filesystem::path root, const DiscoveryOptions& options, DiscoveryResult& result)
        : root(std::move(root)), options(options), result(result) {}

    void Run();
    void Visit(const std::filesystem::path& folder, uint32_t level, Stack& stack);
    Finding& At(const std::filesystem::path& folder);

    std::filesystem::path root;
    const DiscoveryOptions& options;
    DiscoveryResult& result;
    std::set<std::string> visited;
    std::map<std::string, Finding> findings;
    std::vector<std::filesystem::path> images;
    std::vector<std::filesystem::path> patches;
    std::vector<std::filesystem::path> cd_folders;
    std::vector<std::filesystem::path> installers;
};

}  // namespace mb::discovery
