// The About page: what this program is, the release it runs, where its files live, the state
// of the program's updates, the settings reset and the diagnostics.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/qrv/ui.h"

namespace mb {

// The self-update's state as the launcher shows it (the update controller fills it).
struct UpdateView {
    int state = 0;  // 0 not checked ... 7 failed
    std::string installed_version, latest_version, release_notes, error, reason;
    float fraction = 0;
    bool can_install = false, can_retry = false, connection_failure = false, no_release = false;
    int failed_step = 0;  // 0 the check, 1 the download, 2 the install
};

enum UpdateAction : int32_t {
    kUpdateNone = 0,
    kUpdateCheck,
    kUpdateDownload,
    kUpdateRetry,
    kUpdateInstall,
    kUpdateCancel
};

struct UpdateDescription {
    std::string status;
    std::optional<std::string> button;
    int action = kUpdateNone;
};

struct AboutPageView {
    std::string description;
    std::filesystem::path game_folder, user_folder, logs_folder, settings_file;
    std::vector<std::pair<std::string, std::string>> facts;
    std::string libraries;
    std::optional<UpdateView> update;
};

struct AboutPageActions {
    std::function<void(const std::filesystem::path&)> open_folder;
    std::function<void(const std::filesystem::path&)> show_file;
    std::function<void()> reset_settings;
    std::function<void(int)> update_action;
};

inline constexpr const char* kPortRepository = "github.com/mirebrook/ravudiduze";

// The release-notes address comes from the network: it is offered only as https on the hosts
// the project publishes on.
bool ReleaseNotesAllowed(const std::string& url);

AboutPageView MirebrookAboutView(bool installed, const std::filesystem::path& game_folder,
                                 const std::string& edition, const std::string& version,
                                 const std::string& text_language,
                                 const std::string& voice_language, const std::string& libraries);
UpdateDescription DescribeUpdate(const UpdateView& update);
void AboutRows(qrv::Ui& ui, const AboutPageView& view, const AboutPageActions& actions);

}  // namespace mb
