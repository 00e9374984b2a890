/*
 * Builds the About page from plain data and carries out what its buttons ask for.
 * LauncherApp::PageAbout gathers the installation check, the release name and the updater's
 * snapshot into an AboutPageView, binds the callbacks in AboutPageActions and hands both to
 * AboutRows, which draws the rows and calls back on a click. DescribeUpdate turns the update state
 * into a status text, an optional button and an action code. That code travels through
 * update_action to HandleUpdate, which asks ReadyToRestartForUpdate before it passes on an
 * install.
 */
#include "launcher/mb/about_page.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <system_error>

#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "launcher/mb/launcher_app.h"
#include "launcher/qrv/desktop.h"
#include "launcher/qrv/http_internal.h"
#include "text/interface_lookup.h"

namespace mb {

// The host is compared whole, so a subdomain of a listed host, or a longer name that merely starts
// with one, is refused, as is an address that does not parse.
bool ReleaseNotesAllowed(const std::string& url) {
    qrv::http::ParsedUrl parsed;
    if (!qrv::http::ParseUrl(url, parsed) || parsed.scheme != "https") return false;
    for (const char* host : {"github.com", "mirebrook.invalid"})
        if (parsed.host == host) return true;
    return false;
}

AboutPageView MirebrookAboutView(bool installed, const std::filesystem::path& game_folder,
                                 const std::string& edition, const std::string& version,
                                 const std::string& text_language,
                                 const std::string& voice_language, const std::string& libraries) {
    AboutPageView v;
    v.description =
        "Mirebrook Ravudiduze. PC port powered by static recompilation: the 1996 DOS game runs as "
        "native x86_64 code on Linux, presented with Vulkan through SDL3. No game files are "
        "included; the game runs from the player's own installation. Port by the Mirebrook port "
        "team, ravudiduze with its static recompiler by the Mirebrook port team. Original game "
        "by Harrowind.";
    // Without an installation the path stays empty, which AboutRows takes as the sign to leave out
    // the game folder row.
    if (installed) v.game_folder = game_folder;
    v.user_folder = UserDataDir();
    v.logs_folder = LogsDir();
    v.settings_file = SettingsPath();
    // A fact reads "Not installed" both when the check failed and when it passed but left that
    // value empty.
    auto game = [&](const std::string& value) {
        return !installed || value.empty() ? std::string("Not installed") : value;
    };
    v.facts = {{"Port version", "0.1.0"},
               {"Game version", game(version)},
               {"Game edition", game(edition)},
               {"Text language", game(text_language)},
               {"Voice language", game(voice_language)},
               {"Renderer", "Vulkan through SDL3 (the original 320x200 picture, scaled)"},
               {"Platform", "Linux x86_64"}};
    v.libraries = libraries;
    return v;
}

// Maps a state to what the row shows. A state that sets no button leaves the optional empty, and
// AboutRows then draws a plain line and never sends the action.
UpdateDescription DescribeUpdate(const UpdateView& u) {
    UpdateDescription d;
    const char* latest = u.latest_version.c_str();
    switch (u.state) {
        case 1:
            d.status = Tr("Checking for updates");
            break;
        case 2:
            d.status = u.no_release ? Tr("No release has been published yet.")
                                    : Tr("You have the latest version.");
            d.button = Tr("Check for updates");
            d.action = kUpdateCheck;
            break;
        case 3:
            // With latest "0.2.0" and no way to install, the status becomes "Version 0.2.0 is
            // available. " plus the translated reason, and the button falls back to a new check.
            d.status = TrFormat("Version %s is available", latest);
            if (u.can_install) {
                d.button = Tr("Update now");
                d.action = kUpdateDownload;
            } else {
                d.status += ". " + TrMessage(u.reason);
                d.button = Tr("Check for updates");
                d.action = kUpdateCheck;
            }
            break;
        case 4:
            // A negative fraction counts as 0, and adding 0.5 before the cast rounds to the
            // nearest percent: 0.426 gives 42.6, then 43.1, shown as 43%.
            d.status = TrFormat("Downloading update %d%%",
                                static_cast<int>(std::max(0.0f, u.fraction) * 100 + 0.5f));
            d.button = Tr("Cancel");
            d.action = kUpdateCancel;
            break;
        case 5:
            d.status = Tr("Checking the download and preparing the files.");
            d.button = Tr("Cancel");
            d.action = kUpdateCancel;
            break;
        case 6:
            d.status = TrFormat("Version %s is ready. The launcher will restart.", latest);
            d.button = Tr("Restart to update");
            d.action = kUpdateInstall;
            break;
        case 7:
            // A connection failure gets the general advice in place of the error text.
            d.status = u.connection_failure ? Tr("Check your connection and try again.")
                                            : TrMessage(u.error);
            // The action is set even when no retry is possible; without a button nothing can send
            // it.
            if (u.can_retry) d.button = Tr("Retry");
            d.action = kUpdateRetry;
            break;
        default:
            // Takes state 0 and every value that has no case above.
            d.status = Tr("Not checked yet.");
            d.button = Tr("Check for updates");
            d.action = kUpdateCheck;
            break;
    }
    return d;
}

// Each ui call both draws its row and reports whether it was used in this pass. The callbacks may
// be empty, and calling an empty std::function throws, so each one is tested first.
void AboutRows(qrv::Ui& ui, const AboutPageView& v, const AboutPageActions& a) {
    ui.SponsorCard(
        "This open source PC port is maintained and developed in my free time. If you "
        "enjoy the project and would like to support its continued development, you "
        "can sponsor my work on GitHub.",
        "Support is completely optional and helps support ongoing improvements and "
        "future projects.");
    ui.Paragraph(v.description.c_str());
    ui.Spacer(4);
    auto open = [&](const std::filesystem::path& p) {
        if (a.open_folder) a.open_folder(p);
    };
    // The path is tested before ButtonRow, so no row is drawn without a game folder.
    if (!v.game_folder.empty() &&
        ui.ButtonRow("Game files",
                     "The original files the installer prepared. The game never writes here.",
                     "Open game folder", false))
        open(v.game_folder);
    if (ui.ButtonRow("Saves and settings",
                     "Saved games, the game's own configuration and the settings file.",
                     "Open saves and settings folder", false))
        open(v.user_folder);
    // Here the row stands left of the callback test, so it is drawn even when show_file is empty;
    // the other way round the row would vanish.
    if (ui.ButtonRow("Settings file", "Launcher choices stored as plain text.",
                     "Show settings file", false) &&
        a.show_file)
        a.show_file(v.settings_file);
    if (ui.ConfirmRow("Reset settings",
                      "Put the launcher and display settings back to their defaults. Saves and the "
                      "imported game are kept.",
                      "Reset all settings", "Put every setting back to its default?", "Reset",
                      "Cancel") &&
        a.reset_settings)
        a.reset_settings();
    if (v.update) {
        ui.Heading("Updates");
        ui.Info("Installed version", v.update->installed_version);
        const UpdateDescription d = DescribeUpdate(*v.update);
        if (d.button) {
            if (ui.ButtonRow("Update status", d.status.c_str(), d.button->c_str(), false) &&
                a.update_action)
                a.update_action(d.action);
        } else {
            ui.Info("Update status", d.status);
        }
        // Needs a known latest version as well as an accepted address, so notes never appear
        // without the release they belong to.
        if (!v.update->release_notes.empty() && !v.update->latest_version.empty() &&
            ReleaseNotesAllowed(v.update->release_notes)) {
            ui.EndRows();
            ui.Link("Release notes", v.update->release_notes);
        }
    }
    ui.Heading("Diagnostics");
    ui.Toggle("Detailed logging",
              "Keeps logs for normal sessions. A session that ends with an error, or has a crash "
              "report or a capture, keeps its log.",
              "logging.detailed", true, "Off", "On");
    if (ui.ButtonRow("Logs folder", "Session logs, crash reports, minidumps and Alt+F8 captures.",
                     "Open logs folder", false))
        open(v.logs_folder);
    ui.InfoGrid(v.facts);
    ui.Info("Libraries", v.libraries);
    ui.EndRows();
    ui.Link(kPortRepository, std::string("https://") + kPortRepository);
}

// Makes the view and the callbacks afresh on each call, so the page follows a new check or update
// state without a cached copy to invalidate.
void LauncherApp::PageAbout(qrv::Ui& ui) {
    SDL_version sdl;
    // SDL reports the library in use at run time, while IMGUI_VERSION is fixed when the launcher
    // is compiled.
    SDL_GetVersion(&sdl);
    char libraries[96];
    std::snprintf(libraries, sizeof libraries,
                  "SDL %d.%d.%d  \xC2\xB7  Dear ImGui %s  \xC2\xB7  QRV Launcher %s", sdl.major,
                  sdl.minor, sdl.patch, IMGUI_VERSION, "1.1.0");
    // The check's own edition text is the fallback; a known release with the same version id
    // replaces it with its name.
    std::string edition = check.edition;
    for (const games::Release& r : services.library->KnownVersions())
        if (r.id == check.version_id) edition = r.name;
    AboutPageView view = MirebrookAboutView(check.ok, GameDir(), edition, check.original_version,
                                            check.text_language, check.voice_language, libraries);
    // Both the callback and its result are optional. If either is empty, AboutRows leaves out the
    // whole Updates section.
    if (services.updates.snapshot) view.update = services.updates.snapshot();
    AboutPageActions actions;
    // The folder is created first, because it may not exist before anything has been written to
    // it. A failure lands in ec instead of throwing, and opening is still tried.
    actions.open_folder = [](const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        qrv::OpenInFileManager(PathToUtf8(folder));
    };
    // Saves first, so the file on disk holds the choices now on screen; if that fails nothing is
    // opened. When the file is still absent its parent folder is shown.
    actions.show_file = [this](const std::filesystem::path& file) {
        if (!launcher || !launcher->Save()) return;
        std::error_code ec;
        qrv::OpenInFileManager(
            PathToUtf8(std::filesystem::exists(file, ec) ? file : file.parent_path()));
    };
    // Resets the values in memory only. Nothing is written here, which is why the status asks the
    // user to save or press Play.
    actions.reset_settings = [this] {
        settings.ResetToDefaults();
        if (launcher)
            launcher->SetStatus(Tr("Settings reset to defaults. Save or press Play to keep them."),
                                6);
        Log().Write("info", "settings reset to defaults (pending)");
    };
    actions.update_action = [this](int action) { HandleUpdate(action); };
    AboutRows(ui, view, actions);
}

// Stops at the first obstacle, so the user sees one message at a time. Save comes last and its
// result is the answer: if settings cannot be saved, no restart follows.
bool LauncherApp::ReadyToRestartForUpdate() {
    if (task.state() == qrv::Task::Running) {
        launcher->SetStatus(Tr("Wait for the search or the import to finish."), 5);
        return false;
    }
    if (GameRunning()) {
        launcher->SetStatus(Tr("The game is running already."), 5);
        return false;
    }
    // The text doubles as the flag: empty means the save editor holds nothing unsaved. Otherwise
    // its page is opened so the user can deal with the changes.
    const std::string dirty = SaveEditorDirtyReason();
    if (!dirty.empty()) {
        launcher->SetStatus(dirty, 6);
        launcher->GoToPage(static_cast<int>(PageId::SaveEditor));
        return false;
    }
    return Save();
}

void LauncherApp::HandleUpdate(int action) {
    if (!services.updates.act) return;
    const std::optional<UpdateView> now =
        services.updates.snapshot ? services.updates.snapshot() : std::nullopt;
    // Retrying a failed install (state 7, failed_step 2) leads to a restart just as a first
    // install does, so it must pass the same tests. A retry after failed_step 0 or 1 goes straight
    // to act.
    const bool install_retry =
        action == kUpdateRetry && now && now->state == 7 && now->failed_step == 2;
    if (action == kUpdateInstall || install_retry) {
        if (!ReadyToRestartForUpdate()) return;
        // Only on this path is the result of act kept, as the request to restart; for the other
        // actions it is dropped.
        restart_for_update = services.updates.act(action);
        return;
    }
    services.updates.act(action);
}

}  // namespace mb
