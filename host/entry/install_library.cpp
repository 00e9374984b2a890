/*
 * Serves the launcher's library calls by forwarding them to the installation modules and copying
 * the answers into the launcher's own types. Discover attaches to each candidate a shared handle
 * that keeps the installation side's full record alive. The launcher passes that candidate back to
 * Import, which takes the record out of the handle instead of searching again. An import therefore
 * needs a candidate that came from Discover, while listing versions and validating a folder need
 * no earlier call.
 */
#include "host/entry/install_library.h"

#include <map>
#include <mutex>

#include "install/discovery/discover.h"
#include "install/discovery/presentation.h"
#include "install/import/import_game.h"
#include "install/versions/catalogue.h"
#include "install/versions/validation.h"

namespace mb::entry {
namespace {

// Shared by ValidateInstalled and Discover, so a folder checked directly and one found by a search
// report the same details. Some fields change name on the way, for example scripts_derived becomes
// script_fixes.
games::InstallCheck to_launcher(const InstallCheck& c) {
    games::InstallCheck out;
    out.ok = c.ok;
    out.version_id = c.id;
    out.name = c.label;
    out.edition = c.edition;
    out.original_version = c.version;
    out.prepared_version = c.prepared_version;
    out.official_patch_added = c.official_patch_added;
    out.cd_from_image = c.cd_from_image;
    out.hd_from_cd = c.hd_from_cd;
    out.script_fixes = c.scripts_derived;
    out.text_language = c.text_language;
    out.voice_language = c.voice_language;
    out.message = c.message;
    out.exe_sha256 = c.exe_sha256;
    return out;
}

// The launcher hands a candidate back for its import; the installation side's own record of it
// (with the media it keeps alive) is found again through the shared handle.
struct KeptCandidate {
    // Held by value, because the DiscoveryResult it is copied from ends with Discover.
    Candidate candidate;
};

}  // namespace

std::vector<games::Release> InstallLibrary::KnownVersions() {
    std::vector<games::Release> out;
    // The mb:: prefix is needed: without it the name would resolve to this member function.
    for (const GameVersion& v : mb::KnownVersions()) out.push_back({v.id, v.name, v.supported});
    return out;
}

games::InstallCheck InstallLibrary::ValidateInstalled(const std::filesystem::path& folder) {
    return to_launcher(mb::ValidateInstalled(folder));
}

games::SearchResult InstallLibrary::Discover(const std::filesystem::path& path,
                                             const games::SearchOptions& options) {
    DiscoveryOptions o;
    o.max_depth = static_cast<uint32_t>(options.max_depth);
    o.max_folders = static_cast<uint32_t>(options.max_folders);
    o.find_patch = options.use_patch_sources;
    o.list_cds = options.split_cd_trees;
    o.expand_repack = options.expand_repacks;
    o.allow_installers = options.open_installers;
    o.cancelled = options.cancel_requested;
    // Left unset when the launcher gave no callback, since calling an empty std::function throws.
    if (options.progress) {
        o.progress = [&options](const DiscoveryProgress& p) {
            options.progress({static_cast<int>(p.folders), p.path, static_cast<int64_t>(p.done),
                              static_cast<int64_t>(p.total)});
        };
    }
    const DiscoveryResult found = DiscoverInstallations(path, o);
    games::SearchResult out;
    out.message = found.message;
    out.folders_searched = static_cast<int>(found.folders_searched);
    out.cancelled = found.cancelled;
    out.no_installation = DescribeNoInstallation(found);
    for (const Candidate& c : found.candidates) {
        games::Candidate g;
        g.roots = {c.root, c.cd_root, c.cd_image, c.patch, c.cd_only};
        // Converts by number, so both enums must keep the same values for the same states.
        g.state = static_cast<games::CandidateState>(c.state);
        g.check = to_launcher(c.check);
        g.problem = c.detail;
        g.title = CandidateTitle(c);
        g.location = CandidateLocation(c);
        // Import casts keep back to KeptCandidate without a check, so nothing of another type may
        // be stored there.
        auto kept = std::make_shared<KeptCandidate>(KeptCandidate{c});
        auto media = std::make_shared<games::ImportMedia>();
        media->origin = c.media ? c.media->source : std::filesystem::path();
        media->keep = kept;
        g.media = media;
        out.candidates.push_back(std::move(g));
    }
    return out;
}

games::ImportResult InstallLibrary::Import(const games::Candidate& candidate,
                                           const std::filesystem::path& destination,
                                           const games::ImportProgress& progress,
                                           const std::function<bool()>& cancel_requested) {
    games::ImportResult out;
    // A candidate without a handle gives null here and is refused with a message below.
    const auto* kept =
        candidate.media ? static_cast<const KeptCandidate*>(candidate.media->keep.get()) : nullptr;
    if (!kept) {
        out.message = "This installation was not found by a search of this session.";
        return out;
    }
    // The options come from the kept record and the destination alone; changes the launcher makes
    // to the candidate's visible fields have no effect on the import.
    const ImportResult r =
        ImportGame(ImportOptionsFor(kept->candidate, destination), progress, cancel_requested);
    out.ok = r.ok;
    out.cancelled = r.cancelled;
    out.message = r.message;
    return out;
}

}  // namespace mb::entry
