// The launcher application: settings, the one background task, the installation state, the
// dialogs, the Play page's messages and the shell with its nine pages.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/mb/folder_browser.h"
#include "launcher/mb/game_library.h"
#include "launcher/mb/ini_settings_store.h"
#include "launcher/mb/install_chooser.h"
#include "launcher/qrv/launcher.h"
#include "launcher/qrv/task.h"

namespace mb {

enum class PageId : int32_t {
    Play = 0,
    Display = 1,
    Graphics = 2,
    Gameplay = 3,
    Cheats = 4,
    SaveEditor = 5,
    Controls = 6,
    BugReport = 7,
    About = 8,
};
inline constexpr PageId kPageOrder[] = {PageId::Play,     PageId::Display,   PageId::Graphics,
                                        PageId::Gameplay, PageId::Cheats,    PageId::SaveEditor,
                                        PageId::Controls, PageId::BugReport, PageId::About};

// A page whose body another part of the program supplies.
struct PageSlot {
    std::function<void(qrv::Ui&)> draw;
    std::function<bool()> attention;
};

struct SaveEditorSlot : PageSlot {
    // Non-empty (already translated) while the editor holds unapplied changes.
    std::function<std::string()> dirty_reason;
    std::function<void(const std::filesystem::path&)> import_from;
};

struct UpdateSlot {
    std::function<void()> poll;
    std::function<void(const qrv::Theme&, const qrv::Fonts&)> banner;
    std::function<bool()> restart_requested;
    std::function<void()> cancel;
};

// What the program entry hands the launcher: the game side and the pages other parts fill.
struct LauncherServices {
    games::Library* library = nullptr;
    SaveEditorSlot save_editor;
    PageSlot bug_report;
    UpdateSlot updates;
    std::function<bool()> game_running;  // empty: mb::GameRunning
};

class LauncherApp {
   public:
    struct Installed {
        std::filesystem::path folder;
        games::InstallCheck check;
    };
    enum class PickerUse : int32_t { GameFile = 0, GameFolder = 1, SaveFolder = 2 };
    enum class TaskKind : int32_t { None = 0, Search = 1, Import = 2 };

    LauncherApp(const std::filesystem::path& settings_path, LauncherServices services);
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    void Attach(SDL_Renderer* renderer, const qrv::Fonts& fonts, float display_scale);

    void Recheck();
    void Browse(PickerUse use, const char* message);
    void SourceChosen(const std::filesystem::path& path);
    void StartSearch(const std::string& path);
    void PollInstall();
    void StartImport(const games::Candidate& candidate);
    void Notice(std::string title, std::string text);
    void Refuse(const std::string& title, const std::string& text, const std::string& selected);

    qrv::Page MakePage(PageId id);
    qrv::LauncherConfig MakeConfig();
    qrv::PlayCheck CheckPlay();
    bool Save();
    void RequestPlay();
    void PagePlay(qrv::Ui& ui);
    bool GameRunning() const;
    std::string SaveEditorDirtyReason() const;
    std::filesystem::path GameDir() const;

    // Members, in construction order.
    IniSettingsStore settings;
    qrv::Task task;
    games::InstallCheck check;
    std::vector<Installed> installed;
    int selected = -1;
    std::vector<qrv::Option> language_options;
    std::string edition_language = "en";
    TaskKind task_kind = TaskKind::None;
    std::shared_ptr<games::SearchResult> search_result;
    std::vector<games::Candidate> candidates;
    std::string source;
    InstallChooser chooser;
    FolderBrowser folder_browser;
    PickerUse picker_use = PickerUse::GameFolder;
    std::string import_version;
    std::string refusal_title, refusal_text;
    std::string notice_title, notice_text;
    bool reinstalling = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    qrv::Fonts fonts;
    float display_scale = 1;
    LauncherServices services;
    std::unique_ptr<qrv::Launcher> launcher;
    bool restart_for_update = false;
    bool starting_game = false;
    double launch_started_at = 0;
};

}  // namespace mb
