// The installation check, the game search and the import, driven by the launcher's one task.
#include <cstdio>
#include <system_error>

#include "host/platform/layout.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "launcher/mb/file_chooser.h"
#include "launcher/mb/launcher_app.h"
#include "launcher/qrv/desktop.h"
#include "text/interface_lookup.h"
#include "text/language_choice.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string FileName(const fs::path& path) {
    return PathToUtf8(path.filename());
}

// Adds one clause for each extra source or step the check recorded, so a candidate that needs none
// reads just "Ready to import".
std::string ImportSummary(const games::Candidate& c) {
    std::string out = Tr("Ready to import");
    if (!c.check.script_fixes.empty())
        out += Tr("; the 1.2 script fixes are made from its own files");
    if (c.check.official_patch_added)
        out += TrFormat("; the official 1.2 patch from %s is added",
                        FileName(c.roots.patch_source).c_str());
    if (c.check.cd_from_image)
        out += TrFormat("; the CD is read from %s", FileName(c.roots.cd_image).c_str());
    if (c.check.hd_from_cd)
        out += Tr("; the hard-disk files are made from the CD, as its installer makes them");
    return out;
}

// Turns a candidate into the text of one chooser row. Languages and versions stay empty unless the
// check passed, since only then are they filled in from it.
ChooserEntry EntryFor(const games::Candidate& c) {
    ChooserEntry e;
    e.title = TrMessage(c.title);
    if (c.check.ok) {
        e.languages = TrFormat("Text %s, voices %s", Tr(c.check.text_language.c_str()),
                               Tr(c.check.voice_language.c_str()));
        e.versions = TrFormat("Original v%s, runs as v%s", c.check.original_version.c_str(),
                              c.check.prepared_version.c_str());
    }
    e.location = c.location;
    // Readiness follows the candidate's state, not check.ok, and a candidate that is not ready
    // shows its problem in place of the summary.
    e.ready = c.state == games::CandidateState::Ready;
    e.detail = e.ready ? ImportSummary(c) : TrMessage(c.problem);
    return e;
}

// Names a specific cause only when it fits every candidate. Two demos give "Demos are not
// supported", but a demo beside an incomplete copy gives the general last title. PollInstall calls
// this when no candidate is ready.
std::string RefusalTitle(const games::SearchResult& result) {
    using S = games::CandidateState;
    // An empty list has to be caught here: the helper below answers true for it, and the title
    // would wrongly speak of demos.
    if (!result.message.empty() || result.candidates.empty())
        return "The selection cannot be imported";
    auto all = [&](auto pred) {
        for (const games::Candidate& c : result.candidates)
            if (!pred(c.state)) return false;
        return true;
    };
    if (all([](S s) { return s == S::Demo; })) return "Demos are not supported";
    if (all([](S s) { return s == S::Incomplete || s == S::PatchMissing; }))
        return "The game files are incomplete";
    if (all([](S s) { return s == S::Incompatible || s == S::NotSupported; }))
        return "Unknown Mirebrook version";
    return "No installation can be imported";
}

}  // namespace

// Rebuilds the installed list, the selection, the current check and the language options from the
// disk and the settings. The steps build on each other: the selection picks the check, and the
// check's version id picks the edition language. PollInstall runs it after an import however that
// ended.
void LauncherApp::Recheck() {
    installed.clear();
    games::Library& library = *services.library;
    for (const games::Release& release : library.KnownVersions()) {
        if (!release.supported) continue;
        const fs::path folder = InstallDirFor(release.id);
        if (!IsFolder(folder)) continue;
        games::InstallCheck c = library.ValidateInstalled(folder);
        // Valid files are not enough: they must also be the release this folder belongs to, or the
        // list would offer one version under another's folder.
        if (c.ok && c.version_id == release.id) installed.push_back({folder, std::move(c)});
    }
    const std::string version = settings.Get("game.version", "");
    // The first installation is the default, the one named by game.version wins if it is present,
    // and -1 means none. A setting that names an absent version is left as it is.
    selected = installed.empty() ? -1 : 0;
    for (size_t i = 0; i < installed.size(); ++i)
        if (installed[i].check.version_id == version) selected = static_cast<int>(i);
    // With nothing installed the default folder is validated instead, so `check` always holds a
    // result, including the message that PollInstall may show.
    check = selected >= 0 ? installed[selected].check : library.ValidateInstalled(InstallDir());
    edition_language = EditionLanguage(check.version_id);
    language_options.clear();
    for (const std::string& choice : LanguageChoices())
        language_options.push_back({choice, LanguageLabel(choice)});
    // A stored language that this version does not offer is replaced by "original". An empty
    // setting is left alone.
    const std::string language = settings.Get("gameplay.language", "");
    if (!language.empty()) {
        bool offered = false;
        for (const qrv::Option& o : language_options) offered = offered || o.value == language;
        if (!offered) settings.Set("gameplay.language", "original");
    }
}

// Does nothing while a task runs, the game starts or another chooser is open. The use is stored in
// picker_use, because SourceChosen gets only a path and needs it to tell a save folder from a game
// source.
void LauncherApp::Browse(PickerUse use, const char* message) {
    if (task.state() == qrv::Task::Running || starting_game || chooser.open || folder_browser.open)
        return;
    picker_use = use;
    const bool native_available = NativePickerAvailable();
    const bool gamescope = InGamescope();
    const std::string_view preference = FileChooserPreference();
    // The built-in browser only opens here and the method returns without an answer. The native
    // pickers below give theirs as the return value.
    if (UseBuiltInFileChooser(false, gamescope, native_available, preference)) {
        folder_browser.Open(CurrentLayout().root, message, use == PickerUse::GameFile);
        return;
    }
    if (native_available) {
        std::string answer;
        if (use == PickerUse::GameFile)
            answer =
                qrv::BrowseForFile(Tr(message), {{Tr("Mirebrook game files"), GameFilePatterns()}});
        else
            answer = qrv::BrowseForFolder(Tr(message));
        // An empty answer means nothing was picked, so the earlier source and messages stay.
        if (!answer.empty()) SourceChosen(PathFromUtf8(answer));
        return;
    }
    Log().Write("warn", "no file picker: neither zenity nor kdialog is on the PATH");
    if (launcher)
        launcher->SetStatus(Tr("No file picker was found. Install zenity or kdialog, or set "
                               "MIREBROOK_FILE_CHOOSER=builtin."),
                            10);
}

// Relies on the picker_use that Browse set last: a save folder goes to the save editor, anything
// else starts a search.
void LauncherApp::SourceChosen(const fs::path& path) {
    if (picker_use == PickerUse::SaveFolder) {
        if (services.save_editor.import_from) services.save_editor.import_from(path);
        return;
    }
    StartSearch(PathToUtf8(path));
}

// Clears the messages of the previous attempt and starts the search as a task. Its outcome is
// handled later, in PollInstall.
void LauncherApp::StartSearch(const std::string& path) {
    if (task.state() == qrv::Task::Running || starting_game || chooser.open || folder_browser.open)
        return;
    refusal_title.clear();
    refusal_text.clear();
    notice_title.clear();
    notice_text.clear();
    search_result = std::make_shared<games::SearchResult>();
    task_kind = TaskKind::Search;
    source = path;
    // The task holds its own reference to the result, so the object lives on even if the member is
    // reset. The library is captured as a bare pointer and has to outlive the task.
    std::shared_ptr<games::SearchResult> result = search_result;
    games::Library* library = services.library;
    const bool started =
        task.Start(Tr("Searching for Mirebrook installations..."),
                   [path, result, library](qrv::Task& t) -> std::string {
                       games::SearchOptions options;
                       options.cancel_requested = [&t] { return t.cancelled(); };
                       options.progress = [&t](const games::SearchProgress& p) {
                           t.SetProgress(p.done, p.total);
                           // While there is no total to measure against, the label names the
                           // folder being searched and the number so far.
                           if (p.total < 1)
                               t.SetLabel(TrFormat("Searching: %d folders, in %s", p.folders,
                                                   PathToUtf8(p.folder.filename()).c_str()));
                           else
                               t.SetLabel(Tr("Reading game files..."));
                       };
                       *result = library->Discover(PathFromUtf8(path), options);
                       // An empty string reports no error, even if no game was found; PollInstall
                       // judges that from the candidates.
                       return {};
                   });
    // If the task does not start, task_kind goes back to None, so that PollInstall does not take a
    // later result for this search.
    if (started)
        Log().Write("info", "searching for installations in " + path + " (up to 5 levels)");
    else
        task_kind = TaskKind::None;
}

// Collects a finished task and acts on it; a state of 0 means there is nothing to collect. A
// search can lead straight into an import within the same call.
void LauncherApp::PollInstall() {
    std::string message;
    const int state = task.Finish(&message);
    if (state == 0) return;
    // The kind is copied and cleared before anything else, because StartImport below sets it
    // again. Clearing it at the end would lose the new import's kind and its result would be
    // ignored.
    const TaskKind kind = task_kind;
    task_kind = TaskKind::None;
    auto status = [this](const std::string& text, double seconds) {
        if (launcher) launcher->SetStatus(text, seconds);
    };
    if (kind == TaskKind::Search) {
        std::shared_ptr<games::SearchResult> result = std::move(search_result);
        search_result.reset();
        if (state == qrv::Task::Cancelled) {
            notice_title = Tr("Import cancelled");
            notice_text = Tr("Search cancelled. Nothing was changed.");
            refusal_title.clear();
            refusal_text.clear();
            status(Tr("Search cancelled. Nothing was changed."), 6);
        } else if (state == qrv::Task::Done && result) {
            Log().Write("info", "search: " + std::to_string(result->folders_searched) +
                                    " folders, " + std::to_string(result->candidates.size()) +
                                    " candidate(s)");
            for (const games::Candidate& c : result->candidates)
                Log().Write("info", std::string("  ") + games::StateLabel(c.state) + ": " +
                                        PathToUtf8(c.roots.hd_root) + " (" + c.title +
                                        (c.problem.empty() ? "" : "; " + c.problem) + ")");
            // Exactly one ready candidate is imported without asking, even if others that are not
            // ready were found. None leads to a refusal, and two or more open the chooser.
            const std::vector<games::Candidate> ready = games::ReadyCandidates(*result);
            if (ready.size() == 1) {
                StartImport(ready.front());
            } else if (ready.empty()) {
                Refuse(RefusalTitle(*result), result->no_installation, source);
            } else {
                candidates.clear();
                std::vector<ChooserEntry> entries;
                // Both lists are filled in one pass and skip demos together, so entry n describes
                // candidate n. Ready, demo, ready gives two entries and two candidates.
                for (const games::Candidate& c : result->candidates) {
                    if (c.state == games::CandidateState::Demo) continue;
                    entries.push_back(EntryFor(c));
                    candidates.push_back(c);
                }
                chooser.Open(std::move(entries), source);
            }
        } else {
            Refuse("The search failed",
                   message.empty() ? "The source could not be searched" : message, source);
        }
        return;
    }
    if (kind != TaskKind::Import) return;
    if (state == qrv::Task::Cancelled) {
        Recheck();
        notice_title = Tr("Import cancelled");
        notice_text = Tr("Import cancelled. Nothing was changed.");
        refusal_title.clear();
        refusal_text.clear();
        status(Tr("Import cancelled. Nothing was changed."), 6);
    } else if (state == qrv::Task::Failed) {
        Recheck();
        Refuse("Import failed", message, source);
        Log().Write("error", "import failed: " + message);
        status(TrFormat("Import failed: %s", TrMessage(message).c_str()), 8);
    } else {
        // game.version has to be set before Recheck, which reads it to select the new
        // installation; otherwise the earlier selection could stay.
        settings.Set("game.source", source);
        settings.Set("game.version", import_version);
        Recheck();
        Log().Write("info", "game imported: " + (check.ok ? check.name : check.message));
        status(check.ok ? Tr("Game imported. Ready to play.") : Tr("The import failed its check."),
               8);
        // A finished copy is not yet a success: the verdict comes from the check that Recheck has
        // just made of the installed files.
        if (check.ok) {
            if (reinstalling)
                Notice(TrFormat("Successfully reinstalled %s", Tr(check.name.c_str())),
                       Tr("Your saves and settings were kept."));
            else
                Notice(TrFormat("Successfully imported %s", Tr(check.name.c_str())),
                       Tr("It was added to Game version and selected."));
        } else {
            Refuse("The import failed its check", check.message, "");
        }
    }
}

void LauncherApp::StartImport(const games::Candidate& candidate) {
    if (task.state() == qrv::Task::Running || starting_game) return;
    refusal_title.clear();
    refusal_text.clear();
    reinstalling = false;
    // Has to be worked out before the import, since the Recheck that follows finds the version
    // installed in either case.
    for (const Installed& i : installed)
        reinstalling = reinstalling || i.check.version_id == candidate.check.version_id;
    if (candidate.state != games::CandidateState::Ready || !candidate.check.ok) {
        Refuse("The source cannot be imported",
               candidate.problem.empty() ? "It is not a supported Mirebrook installation"
                                         : candidate.problem,
               "");
        return;
    }
    const std::string from =
        PathToUtf8(candidate.media ? candidate.media->origin : candidate.roots.hd_root);
    const fs::path destination = InstallDirFor(candidate.check.version_id);
    // Kept for PollInstall, which writes it to game.version once the import has finished.
    import_version = candidate.check.version_id;
    task_kind = TaskKind::Import;
    games::Library* library = services.library;
    // The candidate is captured by value, because the caller's list may be gone while the task is
    // still copying.
    const bool started =
        task.Start(Tr("Reading game files..."),
                   [candidate, destination, library](qrv::Task& t) -> std::string {
                       const games::ImportResult r = library->Import(
                           candidate, destination,
                           [&t](int64_t done, int64_t total, const std::string& name) {
                               t.SetProgress(done, total);
                               t.SetLabel(TrFormat("Copying %s", name.c_str()));
                           },
                           [&t] { return t.cancelled(); });
                       if (r.cancelled) return "cancelled";
                       return r.ok ? std::string() : r.message;
                   });
    if (started)
        Log().Write("info", "importing " + candidate.check.name + " (" +
                                candidate.check.version_id + ", MB SHA-256 " +
                                candidate.check.exe_sha256 + ") from " + from + " into " +
                                PathToUtf8(destination));
    else
        task_kind = TaskKind::None;
}

// Sets the refusal and clears the notice, so only one of the two is ever shown. With a chosen path
// the text gets a "Selected:" line on top; the log joins the same parts with a bar to stay on one
// line.
void LauncherApp::Refuse(const std::string& title, const std::string& text,
                         const std::string& chosen) {
    refusal_title = title;
    refusal_text = chosen.empty() ? text : TrFormat("Selected: %s", chosen.c_str()) + "\n" + text;
    notice_title.clear();
    notice_text.clear();
    Log().Write("warn",
                title + ": " + (chosen.empty() ? "" : "Selected: " + chosen + " | ") + text);
}

// The counterpart of Refuse: it sets the notice and clears any refusal.
void LauncherApp::Notice(std::string title, std::string text) {
    notice_title = std::move(title);
    notice_text = std::move(text);
    refusal_title.clear();
    refusal_text.clear();
}

}  // namespace mb
