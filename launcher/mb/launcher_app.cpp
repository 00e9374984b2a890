// The launcher application's life: construction, attaching to the window, its pages and
// shell configuration, the play check, saving and the play request.
#include "launcher/mb/launcher_app.h"

#include "host/platform/layout.h"
#include "host/platform/locks.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "launcher/mb/launcher_theme.h"
#include "launcher/mb/page_icons.h"
#include "launcher/mb/settings_pages.h"
#include "present/gpu_select.h"
#include "text/interface_lookup.h"

namespace mb {

namespace {

// A static RGBA texture of the pixels, blended; null on any failure.
SDL_Texture* MakeTexture(SDL_Renderer* renderer, const std::vector<uint8_t>& rgba, int w, int h) {
    if (!renderer || rgba.empty()) return nullptr;
    // SDL's ABGR8888 names a packed 32-bit value, which on a little-endian machine lies in memory
    // as R, G, B, A, matching the pixel vectors. The pitch is w * 4 bytes, so rgba must hold w * h
    // * 4 bytes; only an empty vector is caught above.
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return nullptr;
    if (SDL_UpdateTexture(t, nullptr, rgba.data(), w * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

}  // namespace

ImTextureID LauncherApp::HeaderTexture(int width, int height) {
    // Keeps one texture, for the last size asked. The size is recorded before the texture is
    // built, so a failure is remembered as null and not retried every frame at the same size; a
    // new size frees the old texture first.
    if (width == header_texture_size[0] && height == header_texture_size[1]) return header_texture;
    header_texture_size[0] = width;
    header_texture_size[1] = height;
    if (header_texture) SDL_DestroyTexture(header_texture);
    header_texture = nullptr;
    const std::vector<uint8_t> pixels =
        ScaleArtRgba(header_art.rgba.empty() ? nullptr : header_art.rgba.data(), header_art.width,
                     header_art.height, width, height);
    header_texture = MakeTexture(renderer, pixels, width, height);
    return header_texture;
}

ImTextureID LauncherApp::PageIcon(PageId page, int edge) {
    const std::pair<int, int> key(static_cast<int>(page), edge);
    auto it = page_icons.find(key);
    if (it != page_icons.end()) return it->second;
    // The entry is created before rendering, so a failed icon stays as null and the warning is
    // logged once per page and edge.
    SDL_Texture*& stored = page_icons[key];
    stored = MakeTexture(renderer, RenderPageIcon(page, edge), edge, edge);
    if (!stored) Log().Write("warn", "sidebar icon unavailable: page " + std::to_string(key.first));
    return stored;
}

// The destructor does not free textures, so this has to be called as a step of its own. The
// cleared map and pointers make a second call do nothing.
void LauncherApp::DestroyTextures() {
    for (auto& [key, texture] : page_icons)
        if (texture) SDL_DestroyTexture(texture);
    page_icons.clear();
    if (sponsor_icon) SDL_DestroyTexture(sponsor_icon);
    if (header_texture) SDL_DestroyTexture(header_texture);
    sponsor_icon = header_texture = nullptr;
}

// The first action colour repeats the numbers of LauncherAccent, so a new accent has to be changed
// in both places to stay matched.
qrv::Theme LauncherTheme() {
    return qrv::Theme::Ember()
        .WithAccent(LauncherAccent())
        .WithAction(ImVec4(0.93f, 0.55f, 0.20f, 1.00f), ImVec4(0.62f, 0.33f, 0.10f, 1.00f),
                    ImVec4(0.98f, 0.78f, 0.55f, 1.00f));
}

LauncherApp::LauncherApp(const std::filesystem::path& settings_path, LauncherServices s)
    : settings(settings_path), services(std::move(s)) {
    // Runs in the body, when every member is built; launcher is still null until Attach.
    Recheck();
}

LauncherApp::~LauncherApp() {
    // The shell's callbacks point into this object: it goes first, then the task is asked to
    // stop and its worker joined before anything it reads is destroyed.
    launcher.reset();
    task.Cancel();
}

bool LauncherApp::GameRunning() const {
    // The mb:: prefix reaches the free function; without it the name would find this member and
    // call itself without end.
    return services.game_running ? services.game_running() : mb::GameRunning();
}

std::string LauncherApp::SaveEditorDirtyReason() const {
    return services.save_editor.dirty_reason ? services.save_editor.dirty_reason() : "";
}

std::vector<std::string> LauncherApp::Controllers() const {
    return ConnectedControllers();
}

std::filesystem::path LauncherApp::GameDir() const {
    return selected >= 0 ? installed[selected].folder : InstallDir();
}

void LauncherApp::Attach(SDL_Renderer* r, const qrv::Fonts& f, float scale) {
    renderer = r;
    fonts = f;
    display_scale = scale;
    // The call fills a buffer of 16, then the vector shrinks to what it reported: 2 leaves two
    // entries, 0 or a negative result none.
    monitors.resize(16);
    const int count = mb_list_monitors(monitors.data(), 16);
    monitors.resize(count > 0 ? count : 0);
    mb_gpu_entry_t cards[16];
    const int card_count = mb_gpu_list(cards, 16);
    for (int i = 0; i < card_count; ++i)
        if (cards[i].label[0]) graphics_cards.push_back(cards[i].label);
    Log().Write("info", std::to_string(monitors.size()) + " monitor(s), " +
                            std::to_string(graphics_cards.size()) + " graphics card(s)");
    // The icon and the header aspect must be ready before MakeConfig, which copies both into the
    // configuration. If the art fails to load, header_aspect keeps its default of 80 / 9, about
    // 8.89.
    sponsor_icon = MakeTexture(renderer, RenderSponsorHeart(64), 64, 64);
    if (LoadHeaderArt(header_art))
        header_aspect = float(header_art.width) / float(header_art.height);
    else
        Log().Write("warn", "launcher header art unavailable");
    launcher = std::make_unique<qrv::Launcher>(MakeConfig());
    // The hooks run after the shell exists. The calls handed over capture this object, so they
    // must not be used once it is destroyed.
    if (services.save_editor.attached)
        services.save_editor.attached(
            [this](const char* title) { Browse(PickerUse::SaveFolder, title); });
    if (services.bug_report.attached) services.bug_report.attached([this] { return GameDir(); });
    if (settings.unreadable())
        launcher->SetStatus(Tr("The settings file could not be read. It is kept as it is and "
                               "will not be overwritten."),
                            10);
}

// The callbacks read the members at the moment they are called, so a page shows the current
// monitors, languages and checks without being rebuilt. A slot function that was not supplied
// leaves its page blank.
qrv::Page LauncherApp::MakePage(PageId id) {
    qrv::Page page;
    page.icon = [this, id](int edge) { return PageIcon(id, edge); };
    switch (id) {
        case PageId::Play:
            page.id = "Play";
            page.description = "Import your original Mirebrook installation and start the game.";
            page.draw = [this](qrv::Ui& ui) { PagePlay(ui); };
            page.attention = [this] { return !check.ok; };
            break;
        case PageId::Display:
            page.id = "Display";
            page.description = "Window, monitor, graphics card and presentation.";
            page.draw = [this](qrv::Ui& ui) { DisplayRows(ui, {monitors, graphics_cards}); };
            break;
        case PageId::Graphics:
            page.id = "Graphics";
            page.description = "Filters, integer scaling, color and frame rate.";
            page.draw = [](qrv::Ui& ui) { GraphicsRows(ui); };
            break;
        case PageId::Gameplay:
            page.id = "Gameplay";
            page.description = "What the game shows over the picture.";
            page.draw = [this](qrv::Ui& ui) { GameplayRows(ui, {language_options, "original"}); };
            break;
        case PageId::Cheats:
            page.id = "Cheats";
            page.description = "Optional advantages. Everything is Off by default.";
            page.draw = [](qrv::Ui& ui) { CheatsRows(ui); };
            break;
        case PageId::SaveEditor:
            page.id = "Save Editor";
            page.description = std::string("Attributes, skills and HP of ") + kHeroName +
                               " and the companions in your saves.";
            page.draw = [this](qrv::Ui& ui) {
                if (services.save_editor.draw) services.save_editor.draw(ui);
            };
            page.attention = [this] { return !SaveEditorDirtyReason().empty(); };
            break;
        case PageId::Controls:
            page.id = "Controls";
            page.description = "Keyboard, mouse and gamepad.";
            page.draw = [this](qrv::Ui& ui) { ControlsRows(ui, {Controllers()}); };
            break;
        case PageId::BugReport:
            page.id = "Bug Report";
            page.description = "Report a problem and send it with one game log.";
            page.draw = [this](qrv::Ui& ui) {
                if (services.bug_report.draw) services.bug_report.draw(ui);
            };
            // A missing entry reads as 0, so only a recorded non-zero value marks the page.
            page.attention = [this] { return settings.GetInt("session.last_exit", 0) != 0; };
            break;
        case PageId::About:
            page.id = "About";
            page.description = "This port, and where your files and settings live.";
            page.draw = [this](qrv::Ui& ui) { PageAbout(ui); };
            break;
    }
    return page;
}

qrv::LauncherConfig LauncherApp::MakeConfig() {
    qrv::LauncherConfig config;
    config.theme = LauncherTheme();
    config.hints = "Enter  Play     Alt+F4  Quit     Ctrl+S  Save";
    config.fonts = fonts;
    config.branding.title = "MIREBROOK";
    config.branding.fade_bottom = false;
    config.branding.subtitle_color = LauncherAccent();
    config.branding.use_subtitle_color = true;
    config.branding.subtitle_segments = {
        {"RAVUDIDUZE   \xC2\xB7   ", ""},
        {"v0.1.0   \xC2\xB7   ", ""},
        {"BY THE MIREBROOK PORT TEAM", "https://mirebrook.invalid/"},
    };
    config.branding.background =
        LauncherHeader([this](int w, int h) { return HeaderTexture(w, h); }, header_aspect);
    config.sponsor = {"Sponsor on GitHub", "https://github.com/sponsors/mirebrook", sponsor_icon};
    config.footer_note = "Play applies the changes. Save keeps them without starting.";
    // The shell gets a pointer to the same store the application writes to, so settings must
    // outlive launcher; the destructor resets launcher first.
    config.settings = &settings;
    // RequestPlay saves by itself before it marks the game as starting.
    config.save_on_play = false;
    // kPageOrder follows the PageId values, so a PageId is also the page's index here: CheckPlay
    // returns 5 for the Save Editor.
    for (PageId id : kPageOrder) config.pages.push_back(MakePage(id));
    config.play_check = [this] { return CheckPlay(); };
    return config;
}

qrv::PlayCheck LauncherApp::CheckPlay() {
    // The first obstacle found gives the message. A running task is tested first, because an
    // import may be about to change what check describes. The last value names the page concerned,
    // 0 for Play and 5 for the Save Editor; -1 goes with permission.
    if (task.state() == qrv::Task::Running)
        return {false, Tr("Wait for the search or the import to finish."), 0};
    if (!check.ok) return {false, Tr("Import the original game first: see the Play page."), 0};
    if (GameRunning()) return {false, Tr("The game is running already."), 0};
    const std::string dirty = SaveEditorDirtyReason();
    if (!dirty.empty()) return {false, dirty, static_cast<int>(PageId::SaveEditor)};
    return {true, "", -1};
}

bool LauncherApp::Save() {
    // game.path is emptied on every save, and game.version too unless the check passed. Before
    // Attach there is no shell, so the store saves directly.
    settings.Set("game.path", "");
    settings.Set("game.version", check.ok ? check.version_id : "");
    return launcher ? launcher->Save() : settings.Save();
}

void LauncherApp::RequestPlay() {
    Recheck();
    const bool busy = task.state() == qrv::Task::Running;
    const bool running = GameRunning();
    const bool not_ready = !check.ok || running;
    if (busy) {
        launcher->SetStatus(Tr("Wait for the import to finish."), 6);
        return;
    }
    if (not_ready) {
        launcher->SetStatus(
            running ? Tr("The game is running already.") : Tr("Import the game files first."), 6);
        return;
    }
    // A failed save stops the start, so the game is not launched from a settings file that lacks
    // the latest changes.
    if (!Save()) {
        Log().Write("error", "could not save the settings");
        return;
    }
    // Nothing is launched here: the flag and the ImGui time record the request.
    starting_game = true;
    launch_started_at = ImGui::GetTime();
    launcher->SetStatus("", 0);
    Log().Write("info", "settings saved to " + PathToUtf8(settings.path()) + ", starting the game");
}

}  // namespace mb
