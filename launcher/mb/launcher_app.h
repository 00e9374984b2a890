// The launcher application: settings, the one background task, the installation state, the
// dialogs, the Play page's messages and the shell with its nine pages.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/mb/about_page.h"
#include "launcher/mb/folder_browser.h"
#include "launcher/mb/game_library.h"
#include "launcher/mb/header_art.h"
#include "launcher/mb/ini_settings_store.h"
#include "launcher/mb/install_chooser.h"
#include "launcher/qrv/launcher.h"
#include "launcher/qrv/task.h"
#include "present/monitors.h"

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
    // Receives the folder the player chose after the editor asked for one.
    std::function<void(const std::filesystem::path&)> import_from;
    // Called once the launcher window is set up, with the call that asks the player for a
    // folder of saves (the answer arrives through import_from).
    std::function<void(std::function<void(const char* title)> browse_saves)> attached;
};

struct BugReportSlot : PageSlot {
    // Called once the launcher window is set up, with the call that names the game folder in
    // use (reports treat its path as private).
    std::function<void(std::function<std::filesystem::path()> game_folder)> attached;
};

// The self-update's place in the launcher: polled every frame, its banner drawn over the
// shell, its state shown on the About page, its actions carried out there and from the banner.
struct UpdateSlot {
    std::function<void()> poll;
    // Draws the banner; returns the action the player chose (kUpdateNone for none).
    std::function<int(const qrv::Theme&, const qrv::Fonts&)> banner;
    std::function<std::optional<UpdateView>()> snapshot;
    // Carries out an action; for an install, true when the updated program was started.
    std::function<bool(int action)> act;
    // Cancels the controller's work and stops its worker; called before the launcher's state
    // is destroyed.
    std::function<void()> stop;
};

// What the program entry hands the launcher: the game side and the pages other parts fill.
struct LauncherServices {
    games::Library* library = nullptr;
    SaveEditorSlot save_editor;
    BugReportSlot bug_report;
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
    void PageAbout(qrv::Ui& ui);
    void HandleUpdate(int action);
    bool ReadyToRestartForUpdate();
    std::vector<std::string> Controllers() const;
    ImTextureID HeaderTexture(int width, int height);
    ImTextureID PageIcon(PageId page, int edge);
    // Destroys every texture the launcher made; before the renderer goes.
    void DestroyTextures();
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
    SDL_Texture* sponsor_icon = nullptr;
    HeaderArtImage header_art;
    SDL_Texture* header_texture = nullptr;
    int header_texture_size[2] = {0, 0};
    float header_aspect = 80.0f / 9.0f;
    std::map<std::pair<int, int>, SDL_Texture*> page_icons;
    qrv::Fonts fonts;
    float display_scale = 1;
    std::vector<mb_monitor_t> monitors;
    std::vector<std::string> graphics_cards;
    LauncherServices services;
    std::unique_ptr<qrv::Launcher> launcher;
    bool restart_for_update = false;
    bool starting_game = false;
    double launch_started_at = 0;
};

}  // namespace mb
