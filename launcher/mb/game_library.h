// What the launcher needs of the game-finding and import side, as one narrow interface: the
// catalogue of releases, validation of a prepared folder, the installation search and the
// import. The session host hands the launcher an adapter over the real catalogue, discovery
// and import; tests hand it a stand-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mb::games {

struct Release {
    std::string id;
    std::string name;
    bool supported = true;
};

// The verdict of a validation, with the facts the launcher shows.
struct InstallCheck {
    bool ok = false;
    std::string version_id;
    std::string name;
    std::string edition;
    std::string original_version;
    std::string prepared_version;
    bool official_patch_added = false;
    bool cd_from_image = false;
    bool hd_from_cd = false;
    std::vector<std::string> script_fixes;
    std::string text_language;
    std::string voice_language;
    std::string message;
    std::string exe_sha256;
};

struct InstallRoots {
    std::filesystem::path hd_root;
    std::filesystem::path cd_root;
    std::filesystem::path cd_image;
    std::filesystem::path patch_source;
    bool hd_from_cd = false;
};

enum class CandidateState : int32_t {
    Ready = 0,
    Incomplete = 1,
    PatchMissing = 2,
    Incompatible = 3,
    NotSupported = 4,
    NoExecutable = 5,
    Demo = 6,
};

// The temporary folder an archive, installer or disc was expanded into; kept alive by every
// holder. The launcher reads only `origin`, the file it was made from.
struct ImportMedia {
    std::filesystem::path origin;
    std::shared_ptr<void> keep;
};

struct Candidate {
    InstallRoots roots;
    CandidateState state = CandidateState::NoExecutable;
    InstallCheck check;
    std::string problem;
    std::shared_ptr<const ImportMedia> media;
    std::string title;     // the release name, or what kind of files these are (English)
    std::string location;  // where it lies, relative to the searched folder when inside it
};

struct SearchProgress {
    int folders = 0;
    std::filesystem::path folder;
    int64_t done = 0;
    int64_t total = 0;
};

struct SearchOptions {
    int max_depth = 5;
    int max_folders = 20000;
    bool use_patch_sources = true;
    bool split_cd_trees = false;
    bool expand_repacks = true;
    bool open_installers = true;
    std::function<bool()> cancel_requested;
    std::function<void(const SearchProgress&)> progress;
};

struct SearchResult {
    std::string message;  // why the chosen path could not be searched at all
    std::vector<Candidate> candidates;
    int folders_searched = 0;
    bool cancelled = false;
    std::string no_installation;  // the explanation when nothing ready was found (English)
};

struct ImportResult {
    bool ok = false;
    bool cancelled = false;
    std::string message;
};

using ImportProgress = std::function<void(int64_t done, int64_t total, const std::string& name)>;

class Library {
   public:
    virtual ~Library() = default;
    // The catalogue, in catalogue order.
    virtual std::vector<Release> KnownVersions() = 0;
    // Validates a prepared edition folder against its manifest "install.ini".
    virtual InstallCheck ValidateInstalled(const std::filesystem::path& folder) = 0;
    // Searches a file or folder; runs on the caller's (worker) thread.
    virtual SearchResult Discover(const std::filesystem::path& path,
                                  const SearchOptions& options) = 0;
    // Imports a candidate into the destination folder; runs on the caller's (worker) thread.
    virtual ImportResult Import(const Candidate& candidate,
                                const std::filesystem::path& destination,
                                const ImportProgress& progress,
                                const std::function<bool()>& cancel_requested) = 0;
};

const char* StateLabel(CandidateState state);
// Ready candidates in order; none for a cancelled search.
std::vector<Candidate> ReadyCandidates(const SearchResult& result);

}  // namespace mb::games
