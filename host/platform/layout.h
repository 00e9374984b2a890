// The data layout: one data root and every folder below it, decided once per process from
// where the executable runs and a few environment variables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace mb {

enum class LayoutMode : int32_t { Development = 0, Portable = 1, UserData = 2 };

// "development", "portable" or "user data".
const char* LayoutModeName(LayoutMode mode);

struct Layout {
    LayoutMode mode = LayoutMode::Portable;
    std::filesystem::path root;
    std::filesystem::path game;
    std::filesystem::path prepared;
    std::filesystem::path user;
    std::filesystem::path settings;
    std::filesystem::path config;
    std::filesystem::path saves;
    std::filesystem::path cache;
    std::filesystem::path logs;
};

struct LayoutInput {
    std::filesystem::path executable_dir;
    std::string portable_dir;
    std::string user_dir;
    std::string logs_dir;
    std::string game_dir;
    bool use_appimage = false;
    std::string appimage;
    std::string xdg_data_home;
    std::string home;
    std::function<bool(const std::filesystem::path&)> is_writable;
};

std::filesystem::path ExecutablePath();
std::filesystem::path ExecutableDir();

LayoutInput LayoutInputFromEnvironment();
Layout ResolveLayout(const LayoutInput& input);

// The process-wide layout (or the installed test override); valid for the rest of the process.
const Layout& CurrentLayout();
// Installs (or, with null, removes) an override; the caller keeps the layout alive meanwhile.
void SetLayoutForTesting(const Layout* layout);

std::filesystem::path UserDataDir();
std::filesystem::path LogsDir();
std::filesystem::path SettingsPath();
std::filesystem::path PreparedDir();

// One folder name for an edition id: letters, digits and '-' kept, every other byte '_'.
std::string EditionFolder(const std::string& edition);

std::filesystem::path InstallDirFor(const std::string& edition);
std::filesystem::path InstallDir();
std::filesystem::path GameConfigDirFor(const std::string& edition);
std::filesystem::path SavesDirFor(const std::string& edition);
std::filesystem::path SessionDirFor(const std::string& edition);
std::filesystem::path StagingRoot();

}  // namespace mb
