// Replacing the running AppImage: the checks that allow it, the journalled swap beside the
// installed file, its finish (keep or roll back), the install step and start-up recovery.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qrv::update {

struct AppImageSwap {
    std::filesystem::path appimage_path;
    std::string backup_name;
    std::string journal_name;
    int folder_fd = -1;
    int journal_fd = -1;
};

// Points of the swap at which an observer is told that the step is on disk:
// "journal" (created and locked), "copy", "backup", "rename", "replaced".
using SwapObserver = std::function<void(const char* step)>;

bool IsAppImageFile(const std::filesystem::path& path);
bool InsideRunningMount(const std::filesystem::path& path);
std::filesystem::path CanonicalOrEmpty(const std::filesystem::path& path);
bool HasOriginalAppImage(std::filesystem::path& appimage);
bool AppImageReplaceable(const std::filesystem::path& appimage, std::string& error);

bool SwapAppImage(const std::filesystem::path& downloaded, const std::filesystem::path& appimage,
                  AppImageSwap& swap, std::string& error, const SwapObserver& observer = {});
bool FinishAppImageSwap(AppImageSwap& swap, bool keep, std::string& error);

// How long the install step watches the new program for an immediate failed exit.
inline constexpr int kStartupWatchMs = 1500;

// Swap, start the new AppImage, finish. A program that cannot be started, or that ends at
// once with a failure within watch_ms, gets the old AppImage put back.
bool ApplyAppImageUpdate(const std::filesystem::path& downloaded,
                         const std::filesystem::path& appimage,
                         const std::vector<std::string>& arguments, std::string& error,
                         int watch_ms = kStartupWatchMs);

bool RecoverAppImageSwap(const std::filesystem::path& appimage, std::string& error);
bool StartInterruptedInstallRecovery(const std::filesystem::path& folder, std::string& error);

std::string JournalName(const std::string& name);

}  // namespace qrv::update
