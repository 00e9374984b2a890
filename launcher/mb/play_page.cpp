/*
 * Draws the launcher's Play page in two steps. PagePlay gathers the launcher's state into a
 * PlayPageView and binds the callbacks, then PlayRows turns that record into widgets. The view is
 * built anew on each call, so a changed check, message or selection shows the next time the page
 * is drawn. PlayRows decides nothing about the installation itself: a press or a pick goes back to
 * the launcher through the callbacks. ManifestBytes and SizeText are the two stages that turn the
 * manifest's byte count into the size in the status card.
 */
#include "launcher/mb/play_page.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "host/platform/ini_file.h"
#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "launcher/mb/launcher_app.h"
#include "launcher/qrv/desktop.h"
#include "text/interface_lookup.h"
#include "text/l10n_codepage.h"
#include "text/language_choice.h"

namespace mb {

namespace {

constexpr const char* kSupportedVersions[] = {
    "GOG - English",
    "GOG - French",
    "GOG - German",
    "GOG - Brazilian Portuguese",
    "Original CD-ROM - English",
    "Russian",
};
constexpr const char* kGameFilesHelp =
    "Import your original Mirebrook installation, CD image, ZIP archive or GOG installer. "
    "Reinstalling preserves your saves and settings.";
constexpr const char* kSupportedFormats =
    "ISO, BIN, CUE, ZIP, GOG installer (EXE) or the game folder";

}  // namespace

int64_t ManifestBytes(const std::string& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would turn a good number into 0.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(value.c_str(), &end, 10);
    // Without digits strtoll leaves end at the start of the text. Out of range it returns the
    // nearest limit, and only errno tells that from a real value. "12abc" passes as 12.
    if (end == value.c_str() || errno == ERANGE) return 0;
    return n;
}

// Divides by 1024 until the value drops below 1024 or the unit is GB: 1536 gives "1.5 KB" and 512
// gives "512.0 B". The unit is chosen before rounding, so 1048575 bytes print as "1024.0 KB".
// Negative values stay in B.
std::string SizeText(int64_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    if (bytes >= 1024) {
        value /= 1024;
        unit = 1;
        // The limit on unit keeps the index inside kUnits; larger sizes simply grow in GB, such as
        // "2048.0 GB".
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

void PlayRows(qrv::Ui& ui, const PlayPageView& v, const PlayPageActions& actions) {
    const qrv::Theme& theme = ui.theme();
    ui.StatusCard(v.ready ? qrv::Status::Ok : qrv::Status::Warning, v.status_title.c_str(),
                  v.status_text.c_str(), -1);
    if (v.game_running) {
        ui.Spacer(4);
        ui.StatusCard(qrv::Status::Warning, "The game is running",
                      "Close it before starting it again.", -1);
    }
    // A refusal hides the notice when both are set. The refusal's texts are translated here,
    // whereas the notice's are drawn exactly as the view holds them.
    if (!v.refusal_title.empty()) {
        ui.Spacer(4);
        ImGui::PushStyleColor(ImGuiCol_Text, theme.warning);
        ImGui::TextUnformatted(Tr(v.refusal_title.c_str()));
        ImGui::PopStyleColor();
        const std::string help =
            TrMessage(v.refusal_text) + "\n" + Tr("The installed game was not changed.");
        ui.Help(help.c_str());
        ui.Spacer(4);
    } else if (!v.notice_title.empty()) {
        ui.Spacer(4);
        ImGui::PushStyleColor(ImGuiCol_Text, theme.ok);
        ImGui::TextUnformatted(v.notice_title.c_str());
        ImGui::PopStyleColor();
        if (!v.notice_text.empty()) ui.Help(v.notice_text.c_str());
        ui.Spacer(4);
    }
    if (!v.last_session.empty()) {
        // Entry 0 is the card's title and the rest become its body, one per line: {"T", "a", "b"}
        // gives the title "T" and the body "a\nb". A single entry leaves the body empty.
        std::string joined;
        for (size_t i = 1; i < v.last_session.size(); ++i) {
            if (i > 1) joined += "\n";
            joined += v.last_session[i];
        }
        ui.Spacer(4);
        ui.StatusCard(qrv::Status::Warning, v.last_session[0].c_str(), joined.c_str(), -1);
        // ButtonRow stands before the callback test so that the row is drawn even when no callback
        // is set; the press then does nothing.
        if (ui.ButtonRow("Session log", "The previous session's log stays in the logs folder.",
                         "Open logs folder", false) &&
            actions.open_logs)
            actions.open_logs();
        if (ui.ButtonRow("Bug Report",
                         "Sends the previous session's log to the developer, after a privacy "
                         "filter.",
                         "Report this problem", false) &&
            actions.report_problem)
            actions.report_problem();
    }
    // With fewer than two releases there is nothing to choose, so the row is left out.
    if (v.release_labels.size() >= 2) {
        ui.Row("Game version",
               "Each imported release keeps its own files and saves. Play starts the one chosen "
               "here.");
        const int n = static_cast<int>(v.release_labels.size());
        // The selection may be -1 or past the end, in which case the combo shows an empty preview
        // instead of indexing out of range.
        const char* preview = v.selected_release >= 0 && v.selected_release < n
                                  ? v.release_labels[v.selected_release].c_str()
                                  : "";
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool open = ImGui::BeginCombo("##game_version", preview);
        qrv::NoteItem("##game_version");
        if (open) {
            for (int i = 0; i < n; ++i) {
                const bool selected = i == v.selected_release;
                const bool picked = ImGui::Selectable(v.release_labels[i].c_str(), selected);
                qrv::NoteItem(v.release_labels[i].c_str());
                // Picking the release already in use does nothing. The callback runs inside the
                // loop, which is sound because the labels belong to the view and not to the
                // launcher's own list.
                if (picked && !selected && v.release_chosen) v.release_chosen(i);
                if (selected) ImGui::SetItemDefaultFocus();
            }
            // Dear ImGui wants EndCombo only after a BeginCombo that returned true.
            ImGui::EndCombo();
        }
    }
    ui.Row("Game files", nullptr);
    // When TaskProgress returns true it takes the button's place, so this row cannot begin a
    // second import in that frame.
    if (!(v.task && ui.TaskProgress(*v.task))) {
        const char* text = "Import Game File or Folder...";
        const bool pressed = v.ready ? ui.Button(text, ImVec2(-FLT_MIN, 0))
                                     : ui.AccentButton(text, ImVec2(-FLT_MIN, 0));
        // These calls describe the last submitted item, so they must directly follow the button.
        const ImVec2 button_min = ImGui::GetItemRectMin(), button_max = ImGui::GetItemRectMax();
        if (pressed) ImGui::OpenPopup("install_source");
        const ImGuiStyle& style = ImGui::GetStyle();
        // Estimates the popup's height before it exists: two lines plus padding. A line of 20 and
        // padding of 8 give 2 * (20 + 8) = 56.
        const float expected = 2 * (ImGui::GetTextLineHeightWithSpacing() + style.WindowPadding.y);
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        const float work_bottom = vp->WorkPos.y + vp->WorkSize.y;
        // Opens the popup above the button when it would not fit below. With the button's bottom
        // at 660, spacing 4 and height 56 it would reach 720, past a work area ending at 700. The
        // pivot (0, 1) makes the given point the popup's bottom left corner.
        if (button_max.y + style.ItemSpacing.y + expected > work_bottom)
            ImGui::SetNextWindowPos(ImVec2(button_min.x, button_min.y - style.ItemSpacing.y),
                                    ImGuiCond_Always, ImVec2(0, 1));
        else
            ImGui::SetNextWindowPos(ImVec2(button_min.x, button_max.y + style.ItemSpacing.y));
        ImGui::SetNextWindowSizeConstraints(ImVec2(button_max.x - button_min.x, 0),
                                            ImVec2(FLT_MAX, FLT_MAX));
        if (ImGui::BeginPopup("install_source")) {
            // Focus goes to the first entry only on the frame the popup appears; repeating it each
            // frame would pull keyboard navigation back there.
            if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
            const bool file = ImGui::Selectable(Tr("Import Game File"));
            qrv::NoteItem("Import Game File");
            const bool folder = ImGui::Selectable(Tr("Import Game Folder"));
            qrv::NoteItem("Import Game Folder");
            if (file && actions.choose_source) actions.choose_source(InstallSource::File);
            if (folder && actions.choose_source) actions.choose_source(InstallSource::Folder);
            ImGui::EndPopup();
        }
    }
    ui.EndRows();
    ui.Help(kGameFilesHelp);
    ui.Info("Supported file formats", Tr(kSupportedFormats));
    ui.EndRows();
    std::string versions;
    for (const char* name : kSupportedVersions) {
        if (!versions.empty()) versions += ", ";
        versions += Tr(name);
    }
    ui.Info("Supported versions", versions);
    ui.EndRows();
    if (!v.last_source.empty()) {
        ui.Info("Last imported from", v.last_source);
        ui.EndRows();
    }
}

void LauncherApp::PagePlay(qrv::Ui& ui) {
    PlayPageView v;
    v.ready = check.ok;
    v.game_running = GameRunning();
    if (v.ready) {
        v.status_title = TrFormat("Ready to play \xC2\xB7 %s", Tr(check.name.c_str()));
        const std::string lang =
            ResolveLanguage(settings.Get("gameplay.language", ""), edition_language);
        const mb_l10n_language_info* info = mb_l10n_language(lang.c_str());
        // A code without a language entry falls back to the text language found by the check.
        const std::string name = info ? info->english_name : check.text_language;
        const std::string languages =
            TrFormat("Text %s, voices %s", Tr(name.c_str()), Tr(check.voice_language.c_str()));
        IniFile manifest;
        manifest.Load(GameDir() / "install.ini");
        // A manifest without the entry yields "0", which the card shows as "0.0 B".
        const int64_t bytes = ManifestBytes(manifest.Get("install", "bytes", "0"));
        v.status_text =
            TrFormat("%s  \xC2\xB7  %s imported", languages.c_str(), SizeText(bytes).c_str());
    } else {
        v.status_title = Tr("Game files needed");
        v.status_text = !check.message.empty()
                            ? TrMessage(check.message)
                            : Tr("Import the game from your Mirebrook installation.");
    }
    v.last_source = settings.Get("game.source", "");
    v.refusal_title = refusal_title;
    v.refusal_text = refusal_text;
    v.notice_title = notice_title;
    v.notice_text = notice_text;
    // A missing entry reads as 0 and draws no card; code 3 gives "The game exited with code 3."
    const int last_exit = settings.GetInt("session.last_exit", 0);
    if (last_exit != 0)
        v.last_session = {Tr("The last session ended unexpectedly"),
                          TrFormat("The game exited with code %d.", last_exit)};
    v.task = &task;
    // Labels keep the order of the installed list, because the picked index is used to look up
    // that list again.
    for (const Installed& i : installed) v.release_labels.push_back(Tr(i.check.name.c_str()));
    v.selected_release = selected;
    v.release_chosen = [this](int i) {
        // The index is checked again here, and a switch is ignored while a task runs, so the
        // release cannot change under an import.
        if (i < 0 || i >= static_cast<int>(installed.size()) || task.state() == qrv::Task::Running)
            return;
        settings.Set("game.version", installed[i].check.version_id);
        Recheck();
        Log().Write("info", "release selected: " + check.name);
    };
    PlayPageActions actions;
    actions.choose_source = [this](InstallSource s) {
        if (s == InstallSource::File)
            Browse(PickerUse::GameFile, "Select your Mirebrook game file");
        else
            Browse(PickerUse::GameFolder,
                   check.ok ? "Select the Mirebrook installation to reinstall from"
                            : "Select your Mirebrook installation folder");
    };
    actions.open_logs = [] {
        std::error_code ec;
        // The folder is created first so there is something to open; the error code keeps a
        // failure from throwing, and the result is ignored.
        std::filesystem::create_directories(LogsDir(), ec);
        qrv::OpenInFileManager(PathToUtf8(LogsDir()));
    };
    actions.report_problem = [this] {
        if (launcher) launcher->GoToPage(launcher->FindPage("Bug Report"));
    };
    PlayRows(ui, v, actions);
}

}  // namespace mb
