// Folder primitives of the save module: claiming uniquely named folders, removing only what
// the module wrote, creating and syncing folders without following links.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mb::save {

struct ClaimedFolder {
    std::filesystem::path path;
    std::string stamp;
};

// Creates parent/(prefix + stamp) for the first free stamp of the given instant (the current
// time when none is given); the parent must exist. Nothing after 100 taken names.
std::optional<ClaimedFolder> ClaimFolder(
    const std::filesystem::path& parent, const std::string& prefix,
    std::optional<std::chrono::system_clock::time_point> now = std::nullopt);
// As ClaimFolder, but a stamp is only taken when parent/(free_prefix + stamp) is free as well.
std::optional<ClaimedFolder> ClaimFolderFreeAs(
    const std::filesystem::path& parent, const std::string& prefix, const std::string& free_prefix,
    std::optional<std::chrono::system_clock::time_point> now = std::nullopt);
// The stamp of an instant: local "%Y%m%d-%H%M%S" and "-" with three millisecond digits.
std::string BaseStamp(std::chrono::system_clock::time_point now);

// Removes the named regular files of a folder the module made, then the folder when empty.
void RemoveOwnFolder(const std::filesystem::path& folder, const std::filesystem::path& parent,
                     const std::vector<std::string>& names);

// True when both paths name the same place (absolute, weakly canonical).
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b);
// Creates the folder and its missing parents without following links; true when it is a
// folder afterwards. New folders are synced into their parents.
bool EnsureFolder(const std::filesystem::path& folder);
// Syncs a folder so that renames and new entries in it are on the disk.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace mb::save
