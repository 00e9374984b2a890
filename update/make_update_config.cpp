// This build's self-update configuration.
#include <system_error>

#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "update/appimage_swap.h"
#include "update/process_launch.h"
#include "update/update_config.h"

namespace mb {
namespace fs = std::filesystem;
namespace {

constexpr char kVersion[] = "0.1.0";
constexpr char kApiHost[] = "api.github.com";
constexpr char kWebHost[] = "github.com";
constexpr char kRepository[] = "mirebrook-port/mirebrook";

// Looks at the entry itself without following a link, so a dangling link counts as present. An
// error counts as absent.
bool Has(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

}  // namespace

std::string ReleaseAppImageName(const std::string& version_text) {
    return "Mirebrook-Ravudiduze-v" + version_text + "-x86_64.AppImage";
}

std::string ReleasePackageName(const std::string& version_text) {
    return "Mirebrook-Ravudiduze-v" + version_text + "-windows-x64";
}

// True if any one sign of a source tree is found. For "/src/build/bin" the parent is "/src/build",
// so "/src/CMakeLists.txt" is looked for.
bool IsDevelopmentInstallDir(const fs::path& dir) {
    fs::path parent = dir.parent_path();
    if (parent.filename() == "build" && Has(parent.parent_path() / "CMakeLists.txt")) return true;
    LayoutInput input;
    input.executable_dir = dir;
    if (ResolveLayout(input).mode == LayoutMode::Development) return true;
    if (Has(dir / ".git")) return true;
    return Has(dir / "CMakeLists.txt");
}

// Installing is enabled only if the program runs from an AppImage that can be replaced; otherwise
// disabled_reason says why not.
qrv::update::UpdateConfig MakeUpdateConfig(const fs::path& install_dir) {
    using namespace qrv::update;
    UpdateConfig config;
    config.current_version = kVersion;
    config.release_url =
        std::string("https://") + kApiHost + "/repos/" + kRepository + "/releases/latest";
    // IsAllowedDownload compares this as plain text, so the closing slash matters: without it, a
    // longer folder name with the same beginning would match.
    config.download_prefix =
        std::string("https://") + kWebHost + "/" + kRepository + "/releases/download/";
    config.user_agent = "MirebrookRavudiduze-Updater/" + config.current_version;
    config.install_dir = install_dir;
    config.relaunch_arguments = CurrentProcessArguments();
    config.package_kind = PackageKind::AppImage;
    config.asset_name = [](const SemanticVersion& v) {
        return ReleaseAppImageName(v.CoreString());
    };
    // Built from the same name as the package, so the two stay in step: for "0.1.0" the name ends
    // in "-v0.1.0-x86_64.AppImage.sha256".
    config.checksum_name = [](const SemanticVersion& v) {
        return ReleaseAppImageName(v.CoreString()) + ".sha256";
    };
    fs::path appimage;
    if (HasOriginalAppImage(appimage)) {
        std::string reason;
        // The reason comes from the failed check, such as a folder that is not writable.
        if (AppImageReplaceable(appimage, reason)) {
            config.appimage_path = appimage;
            config.install_available = true;
        } else {
            config.disabled_reason = reason;
        }
    } else {
        config.disabled_reason =
            "This build is not updated automatically: automatic updates replace the release "
            "AppImage.";
    }
    config.log = [](const std::string& text) { Log().Write("info", "updater: " + text); };
    return config;
}

}  // namespace mb
