// The self-update's configuration record and the address rules every update request obeys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/semantic_version.h"

namespace qrv::update {

enum class PackageKind : int32_t { ZipFolder = 0, AppImage = 1 };

std::vector<std::string> GitHubReleaseHosts();

struct UpdateConfig {
    // Must be readable by ParseVersion; otherwise the controller starts in Failed and refuses
    // every check.
    std::string current_version;
    std::string release_url;
    std::string user_agent;
    std::vector<std::string> allowed_hosts = GitHubReleaseHosts();
    std::string download_prefix;
    std::function<bool(const std::string&)> url_check;
    int32_t connect_timeout_ms = 15000;
    int32_t stall_timeout_ms = 30000;
    // BeginInstall refuses ZipFolder, so installing through the controller needs this set to
    // AppImage.
    PackageKind package_kind = PackageKind::ZipFolder;
    std::function<std::string(const SemanticVersion&)> asset_name;
    std::function<std::string(const SemanticVersion&)> checksum_name;
    // The download workspace may neither lie inside this folder nor contain it; leaving it empty
    // skips that test.
    std::filesystem::path install_dir;
    std::filesystem::path appimage_path;
    std::vector<std::string> relaunch_arguments;
    std::vector<std::string> required_files;
    // Off by default: checks still run, but StartDownload and BeginInstall fail with
    // disabled_reason, or with a general text when that is empty.
    bool install_available = false;
    std::string disabled_reason;
    std::optional<std::filesystem::path> release_fixture;
    std::optional<std::string> test_sha256;
    std::function<void(const std::string&)> log;
    // Replaces the default removal of old workspaces. It runs on a background thread that the
    // controller's destructor joins, so it has to return; exceptions from it are swallowed.
    std::function<void()> stale_cleanup;
};

bool UrlHostAllowed(std::string_view url, const std::vector<std::string>& hosts);
bool HasDotSegment(std::string_view url);
bool IsAllowedHost(const UpdateConfig& config, const std::string& url);
bool IsAllowedDownload(const UpdateConfig& config, const std::string& url);

}  // namespace qrv::update

namespace mb {

std::string ReleaseAppImageName(const std::string& version_text);
std::string ReleasePackageName(const std::string& version_text);
bool IsDevelopmentInstallDir(const std::filesystem::path& dir);
qrv::update::UpdateConfig MakeUpdateConfig(const std::filesystem::path& install_dir);

}  // namespace mb
