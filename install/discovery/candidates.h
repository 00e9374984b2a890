// The verdict on one finding: the installation's roots, its validation, the disc images tried
// as its CD, and the state and explanation shown to the player.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/discovery/discovery_model.h"
#include "install/discovery/scanner.h"

namespace mb::discovery {

// finding F, search root R, media X of the search, image path P (empty for a folder finding).
Candidate Evaluate(const Finding& finding, const std::filesystem::path& root, const Media& media,
                   const std::filesystem::path& image);

// The paths stable-sorted by closeness of their folders to the reference path.
std::vector<std::filesystem::path> NearestFirst(std::vector<std::filesystem::path> paths,
                                                const std::filesystem::path& reference);

// The folder holds CONFIG (any kind of entry) or a DATA folder.
bool HasHardDiskPart(const std::filesystem::path& folder);

// The CD mount target of the first DOSBox configuration found from the folder up to the root,
// or empty.
std::string DosboxCdMount(const std::filesystem::path& folder, const std::filesystem::path& root);

}  // namespace mb::discovery
