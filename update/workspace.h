// Update workspaces: private folders "mirebrook-update-..." in the temporary folder that carry
// an ownership marker, their guarded removal, and the clean-up of stale ones.
#pragma once

#include <atomic>
#include <filesystem>

namespace qrv::update {

inline constexpr char kWorkspacePrefix[] = "mirebrook-update-";

bool MarkUpdateWorkspace(const std::filesystem::path& folder);
bool IsUpdateWorkspace(const std::filesystem::path& path);
// Removes a workspace or a path inside one; refuses anything else and any tree with a link.
bool RemoveUpdateFolder(const std::filesystem::path& path);
void RemoveStaleUpdateWorkspaces(std::filesystem::file_time_type cutoff,
                                 const std::atomic<bool>* cancel);

}  // namespace qrv::update
