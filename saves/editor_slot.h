// The Save Editor page in its place in the launcher's shell: one page for the launcher's run,
// drawn, asked for unapplied edits, handed the picked import folder and the folder chooser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/mb/launcher_app.h"
#include "saves/editor_page.h"

namespace mb {

// What the page works with. Empty members take the installed program's own (see below).
struct SaveEditorSetup {
    // An edition's save folder; empty: mb::SavesDirFor.
    std::function<std::filesystem::path(const std::string&)> saves_dir;
    // An edition's prepared game folder; empty: mb::InstallDirFor.
    std::function<std::filesystem::path(const std::string&)> install_dir;
    // Where slot backups go; empty: the user folder / "backups" / "saves".
    std::filesystem::path backup_root;
    // Empty: mb::GameRunning.
    std::function<bool()> game_running;
    // The interface-text translator; empty: mb::Tr.
    std::function<std::string(const std::string&)> translate;
    // The status line (text, seconds); empty: the launcher shell's status line.
    std::function<void(const std::string&, double)> status;
    // Receives each "save editor: ..." line; empty: the session log at level "info".
    std::function<void(const std::string&)> log;
    // The releases offered; empty: the catalogue of known releases.
    std::function<std::vector<SaveEditorRelease>()> known_releases;
    // The edition the launcher plays; empty: the shell's setting "game.version".
    std::function<std::string()> current_edition;
};

// The catalogue of known releases as the page needs it: id, name, supported flag and the code
// digest (the executable's digest for a release without one), in catalogue order.
std::vector<SaveEditorRelease> CatalogueReleases();

// Takes the single-session game lock for as long as the holder lives; null when a game session
// holds it (in this process or another one).
std::shared_ptr<void> HoldGameLockWhileWriting();

// One Save Editor page for the launcher's run, in the shell's slot.
SaveEditorSlot MakeSaveEditorSlot(SaveEditorSetup setup = {});

}  // namespace mb
