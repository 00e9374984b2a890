// The Play page: the state of the game, the import of the player's copy, the release in use
// and the outcome of the last import and session, drawn from a view record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/qrv/task.h"
#include "launcher/qrv/ui.h"

namespace mb {

enum class InstallSource : int32_t { File = 0, Folder = 1 };

struct PlayPageView {
    bool ready = false;
    bool game_running = false;
    std::string status_title, status_text;
    std::string last_source;
    std::string refusal_title, refusal_text;
    std::string notice_title, notice_text;
    std::vector<std::string> last_session;
    qrv::Task* task = nullptr;
    std::vector<std::string> release_labels;
    int selected_release = -1;
    std::function<void(int)> release_chosen;
};

struct PlayPageActions {
    std::function<void(InstallSource)> choose_source;
    std::function<void()> open_logs;
    std::function<void()> report_problem;
};

// The imported size as the Play page shows it: "%.1f %s" in B, KB, MB or GB.
std::string SizeText(int64_t bytes);
// The [install] "bytes" of a manifest text: a decimal number (leading blanks and a sign
// allowed, text after the digits ignored); 0 when missing, without digits or out of range.
int64_t ManifestBytes(const std::string& value);

void PlayRows(qrv::Ui& ui, const PlayPageView& view, const PlayPageActions& actions);

}  // namespace mb
