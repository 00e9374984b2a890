// The data that discovery and its callers share: options, progress, results, candidates and
// the temporary media that expanded archives and installers live in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/versions/install_check.h"

namespace mb {

struct DiscoveryProgress {
    uint32_t folders = 0;
    std::filesystem::path path;
    uint64_t done = 0;
    uint64_t total = 0;
};

struct DiscoveryOptions {
    uint32_t max_depth = 5;
    uint32_t max_folders = 20000;
    bool find_patch = true;
    bool list_cds = false;
    bool expand_repack = true;
    bool allow_installers = true;
    std::function<bool()> cancelled;
    std::function<void(const DiscoveryProgress&)> progress;
};

enum class CandidateState : int32_t {
    Ready = 0,
    Incomplete = 1,
    PatchMissing = 2,
    Incompatible = 3,
    NotSupported = 4,
    NoExecutable = 5,
    Demo = 6,
};

// What the player selected and, for expanded media, the private folder holding the files.
// The folder is removed when the last holder of `folder` lets it go.
struct ImportMedia {
    std::filesystem::path source;
    std::shared_ptr<const std::filesystem::path> folder;
};

struct Candidate {
    std::filesystem::path root;
    std::filesystem::path cd_root;
    std::filesystem::path cd_image;
    std::filesystem::path patch;
    bool cd_only = false;
    int32_t depth = 0;
    CandidateState state = CandidateState::NoExecutable;
    InstallCheck check;
    std::string detail;
    std::shared_ptr<const ImportMedia> media;
};

struct DiscoveryResult {
    std::filesystem::path path;
    std::string message;
    std::vector<Candidate> candidates;
    uint32_t folders_searched = 0;
    bool missing = false;
    bool depth_limited = false;
    bool folder_limited = false;
    bool cancelled = false;
    uint32_t unreadable_folders = 0;
    uint32_t skipped_links = 0;
};

}  // namespace mb
