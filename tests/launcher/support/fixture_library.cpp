/*
 * Plays the game library for the launcher tests by reading and copying small real folders.
 * KnownVersions decides which releases exist; ValidateInstalled and Discover call it afresh and
 * look up in it the id they read from a folder's ini file. Discover fills candidates with the root
 * folder and check that Import then uses: it copies the root into a staging folder, adds an
 * install.ini and renames the result to the destination, where ValidateInstalled can accept it.
 * The Write functions at the end put down the same file formats that these methods read.
 */
#include "fixture_library.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "host/platform/ini_file.h"
#include "host/platform/paths.h"

namespace fs = std::filesystem;
using namespace mb::games;

namespace mbtest {

namespace {

// Creates the parent folders first, so a caller can name a file in a folder that does not exist
// yet. An existing file is truncated, and binary mode keeps the newlines as given.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The result points into the caller's vector, so that vector must stay alive and unchanged while
// it is used. An unknown id gives null.
const Release* Find(const std::vector<Release>& releases, const std::string& id) {
    for (const Release& r : releases)
        if (r.id == id) return &r;
    return nullptr;
}

// Builds a passing check: only the ids and the name come from the release, the rest is fixed. The
// 64 letters have the length of a SHA-256 digest in hex.
InstallCheck CheckFor(const Release& r) {
    InstallCheck c;
    c.ok = true;
    c.version_id = r.id;
    c.name = r.name;
    c.edition = r.id;
    c.original_version = "1.0";
    c.prepared_version = "1.2";
    c.text_language = "English";
    c.voice_language = "English";
    c.exe_sha256 = std::string(64, 'a');
    return c;
}

}  // namespace

std::vector<Release> FixtureLibrary::KnownVersions() {
    const char* file = std::getenv("MIREBROOK_VERSIONS_FILE");
    std::vector<Release> releases;
    mb::IniFile ini;
    // An unset or empty variable, or a file that does not load, leads to the built-in pair below.
    // A file that loads replaces that pair and is not merged with it.
    if (file && *file && ini.Load(file)) {
        // Each section name is a release id. A section without a name key shows its id instead,
        // and one without a supported key counts as supported.
        for (const std::string& id : ini.Sections())
            releases.push_back({id, ini.Get(id, "name", id), ini.GetBool(id, "supported", true)});
        return releases;
    }
    return {{"gog-en", "Mirebrook (GOG, English) v1.2", true},
            {"retail-en", "Mirebrook (CD-ROM, English) v1.0", true}};
}

InstallCheck FixtureLibrary::ValidateInstalled(const fs::path& folder) {
    InstallCheck check;
    mb::IniFile manifest;
    // The checks go from manifest to release to executable, and the first that fails sets the
    // message and returns, so one message names one cause.
    if (!manifest.Load(folder / "install.ini")) {
        check.message = "The game files were not found. Import the game first.";
        return check;
    }
    const std::vector<Release> releases = KnownVersions();
    const Release* r = Find(releases, manifest.Get("install", "version"));
    if (!r) {
        check.message = "the prepared folder names an unknown release";
        return check;
    }
    std::error_code ec;
    if (!fs::is_regular_file(folder / "MB.EXE", ec)) {
        check.message = "the game executable is missing";
        return check;
    }
    return CheckFor(*r);
}

SearchResult FixtureLibrary::Discover(const fs::path& path, const SearchOptions& options) {
    SearchResult result;
    std::error_code ec;
    // Only a folder can be searched; a plain file or a path that does not exist ends here with no
    // folder counted.
    if (!fs::is_directory(path, ec)) {
        result.message = "the chosen file is not a game file";
        result.no_installation = result.message;
        return result;
    }
    const std::vector<Release> releases = KnownVersions();
    // This vector is a stack: folders are taken from its back, which makes the search depth-first.
    std::vector<fs::path> folders{path};
    while (!folders.empty()) {
        // Asked before each folder, so a cancelled search still returns the candidates found up to
        // then.
        if (options.cancel_requested && options.cancel_requested()) {
            result.cancelled = true;
            break;
        }
        const fs::path folder = folders.back();
        folders.pop_back();
        ++result.folders_searched;
        if (options.progress) options.progress({result.folders_searched, folder, 0, 0});
        mb::IniFile game;
        if (game.Load(folder / "fixture.game")) {
            Candidate c;
            c.roots.hd_root = folder;
            // The location is relative to the searched path; a game lying directly in that path
            // gets ".".
            c.location = mb::PathToUtf8(folder.lexically_relative(path));
            const std::string state = game.Get("", "state", "ready");
            const Release* r = Find(releases, game.Get("", "version"));
            // A demo is recognised before the release is looked at, so it needs no known version.
            if (state == "demo") {
                c.state = CandidateState::Demo;
                c.problem = "demos cannot be imported";
                c.title = "Mirebrook demo or sample";
            } else if (state == "incomplete" || !r) {
                // An unknown version wins over the incomplete state: "incomplete" with a known id
                // gives Incomplete, with an unknown id Incompatible.
                c.state = r ? CandidateState::Incomplete : CandidateState::Incompatible;
                c.problem = r ? "files are missing" : "the executable is unknown";
                c.title = r ? r->name : "Unrecognised Mirebrook executable";
            } else {
                c.state = CandidateState::Ready;
                // Only a ready candidate gets a filled check, and Import takes the version id for
                // its manifest from there.
                c.check = CheckFor(*r);
                c.title = r->name;
            }
            result.candidates.push_back(std::move(c));
        }
        // Sub-folders are visited in name order, so every run finds the same order.
        std::vector<fs::path> children;
        // Errors land in ec and end the listing instead of throwing, so an unreadable folder does
        // not stop the whole search.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec)) children.push_back(it->path());
        // Sorting through reverse iterators gives descending order, because the back of the stack
        // is taken first: a, b, c are pushed as c, b, a, and a with all below it is visited before
        // b.
        std::sort(children.rbegin(), children.rend());
        folders.insert(folders.end(), children.begin(), children.end());
    }
    if (ReadyCandidates(result).empty() && !result.cancelled)
        result.no_installation = result.candidates.empty()
                                     ? "No Mirebrook executable was found in " +
                                           std::to_string(result.folders_searched) + " folders."
                                     : "The installations found cannot be imported.";
    return result;
}

ImportResult FixtureLibrary::Import(const Candidate& candidate, const fs::path& destination,
                                    const ImportProgress& progress,
                                    const std::function<bool()>& cancel_requested) {
    // Counted before anything can fail, so refused and cancelled imports are included.
    ++imports;
    ImportResult result;
    if (!import_failure.empty()) {
        result.message = import_failure;
        return result;
    }
    std::error_code ec;
    // The files are listed before any is copied, so the total is already final at the first
    // progress call.
    std::vector<fs::path> files;
    int64_t total = 0;
    for (fs::recursive_directory_iterator it(candidate.roots.hd_root, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec)) {
            files.push_back(it->path());
            total += static_cast<int64_t>(it->file_size(ec));
        }
    // Copying goes to a sibling of the destination, "x.work" for "x", so an edition already there
    // stays untouched until the copy is done. Remains of an earlier attempt are removed first.
    const fs::path staging = destination.string() + ".work";
    fs::remove_all(staging, ec);
    int64_t done = 0;
    for (const fs::path& file : files) {
        // The hook runs before the cancel query, so a cancel that arrives while a test holds the
        // import here is seen before this file is copied.
        if (before_copy) before_copy(cancel_requested);
        if (cancel_requested && cancel_requested()) {
            fs::remove_all(staging, ec);
            result.cancelled = true;
            return result;
        }
        const fs::path to = staging / file.lexically_relative(candidate.roots.hd_root);
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec);
        done += static_cast<int64_t>(fs::file_size(file, ec));
        if (progress) progress(done, total, mb::PathToUtf8(file.filename()));
    }
    // Written after the copies, so it replaces any install.ini that came from the source. The byte
    // count covers the source files and not this manifest.
    WriteText(staging / "install.ini", "[install]\nversion = " + candidate.check.version_id +
                                           "\nbytes = " + std::to_string(total) + "\n");
    // The old edition has to go first, since a folder cannot be renamed onto one that is not
    // empty.
    fs::remove_all(destination, ec);
    fs::create_directories(destination.parent_path(), ec);
    fs::rename(staging, destination, ec);
    if (ec) {
        result.message = "The game files could not be put in place.";
        return result;
    }
    result.ok = true;
    return result;
}

void WriteFixtureInstallation(const fs::path& folder, const std::string& version,
                              const std::string& state) {
    // Both keys stand before any section, which is why Discover reads them with an empty section
    // name. With "gog-en" and "ready" this file has 31 bytes, so an import of the folder reports
    // 31 + 2048 + 4096 = 6175 bytes in total.
    WriteText(folder / "fixture.game", "version = " + version + "\nstate = " + state + "\n");
    WriteText(folder / "MB.EXE", std::string(2048, 'M'));
    WriteText(folder / "GROUP01", std::string(4096, 'G'));
}

// Writes just the two files that ValidateInstalled asks for. The byte count is only recorded and
// need not match the size of the files.
void WritePreparedEdition(const fs::path& folder, const std::string& version, long long bytes) {
    WriteText(folder / "install.ini",
              "[install]\nversion = " + version + "\nbytes = " + std::to_string(bytes) + "\n");
    WriteText(folder / "MB.EXE", std::string(16, 'M'));
}

void WriteVersionsFile(const fs::path& file,
                       const std::vector<std::pair<std::string, std::string>>& releases) {
    std::string text;
    // Each pair becomes a section in the form KnownVersions reads; with no supported key written,
    // each release counts as supported.
    for (const auto& [id, name] : releases) text += "[" + id + "]\nname = " + name + "\n";
    WriteText(file, text);
}

}  // namespace mbtest
