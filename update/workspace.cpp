/*
 * Decides whether a folder is an update workspace and deletes only what passes that test. A
 * workspace is a direct child of the temporary folder with the right name prefix and a marker file
 * of exact content, so a new folder has to be marked before the other functions accept it. Stale
 * clean-up first collects old workspaces, then hands each to the guarded removal, which repeats
 * the test. File system errors are reported through return values or end the clean-up quietly.
 */
#include "update/workspace.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "update/relative_paths.h"

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMarker = "mirebrook-recomp";
constexpr char kMarkerName[] = "owner.txt";

// A null pointer means that the work cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// Any link in the tree below a folder makes a removal unsafe.
bool TreeHasNoLinks(const fs::path& folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        std::error_code sec;
        fs::file_status st = it->symlink_status(sec);
        if (sec || fs::is_symlink(st)) return false;
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the
    // error has to be tested once more here.
    return !ec;
}

}  // namespace

// The folder must already exist, because opening the stream does not create it. An older marker is
// overwritten.
bool MarkUpdateWorkspace(const fs::path& folder) {
    std::ofstream out(folder / kMarkerName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(kMarker.data(), static_cast<std::streamsize>(kMarker.size()));
    // Closing flushes the data, so a late write error still shows in the result.
    out.close();
    return !out.fail();
}

bool IsUpdateWorkspace(const fs::path& path) {
    if (!path.has_root_directory()) return false;
    std::string name = Utf8Path(path.filename());
    if (name.size() < std::strlen(kWorkspacePrefix) || name.rfind(kWorkspacePrefix, 0) != 0)
        return false;
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return false;
    fs::path canonical_temp = fs::canonical(temp, ec);
    if (ec) return false;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return false;
    // Both sides are resolved first. A temporary folder that is itself reached through a link
    // still matches, while a link inside it that leads elsewhere shows another parent or name and
    // is refused.
    if (canonical.parent_path() != canonical_temp || canonical.filename() != path.filename())
        return false;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::is_directory(st)) return false;
    fs::path marker = path / kMarkerName;
    if (!IsRegularFile(marker)) return false;
    std::ifstream in(marker, std::ios::binary);
    if (!in) return false;
    // One byte more than the 16-character marker: a longer file yields a count of 17 and fails, a
    // shorter one yields less than 16.
    char buffer[17];
    in.read(buffer, sizeof buffer);
    return in.gcount() == static_cast<std::streamsize>(kMarker.size()) &&
           std::string_view(buffer, kMarker.size()) == kMarker;
}

// Climbs from the path to the nearest enclosing workspace and refuses if there is none. A missing
// path inside a workspace counts as removed, but a missing workspace returns false, since it can
// no longer be recognised.
bool RemoveUpdateFolder(const fs::path& path) {
    fs::path target = path.lexically_normal();
    // Normalising "a/b/" keeps the trailing separator, which leaves an empty file name. Dropping
    // it lets the comparison with the workspace below succeed.
    if (!target.empty() && target.filename().empty()) target = target.parent_path();
    fs::path workspace = target;
    while (workspace.has_relative_path()) {
        if (IsUpdateWorkspace(workspace)) break;
        workspace = workspace.parent_path();
    }
    if (!workspace.has_relative_path()) return false;
    if (!PathIsWithin(target, workspace)) return false;
    bool is_workspace = target == workspace;
    if (!is_workspace && HasReparseAncestor(target, workspace)) return false;

    std::error_code ec;
    fs::file_status st = fs::symlink_status(target, ec);
    // Tested before ec, so a missing target counts as done even if the status call also reports an
    // error.
    if (st.type() == fs::file_type::not_found) return true;
    if (ec || fs::is_symlink(st)) return false;
    if (fs::is_directory(st) && !TreeHasNoLinks(target)) return false;

    if (!is_workspace) {
        fs::remove_all(target, ec);
        return !ec;
    }
    // The marker goes last, so that a half-done removal still leaves a workspace.
    std::vector<fs::path> entries;
    // Entries are gathered before anything is deleted, so the folder does not change while it is
    // being listed.
    fs::directory_iterator it(target, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (it->path().filename() != kMarkerName) entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        fs::remove_all(entry, ec);
        if (ec) return false;
    }
    fs::remove_all(target, ec);
    return !ec;
}

void RemoveStaleUpdateWorkspaces(fs::file_time_type cutoff, const std::atomic<bool>* cancel) {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return;
    std::vector<fs::path> stale;
    fs::directory_iterator it(temp, ec);
    if (ec) return;
    for (; it != fs::directory_iterator() && !Cancelled(cancel); it.increment(ec)) {
        if (ec) break;
        const fs::path& entry = it->path();
        if (!IsUpdateWorkspace(entry)) continue;
        fs::path backup = entry / "backup";
        std::error_code bec;
        fs::file_status bst = fs::symlink_status(backup, bec);
        // A backup with content keeps its workspace whatever its age, and so does one whose state
        // cannot be read.
        if (bst.type() != fs::file_type::not_found) {
            bool empty = fs::is_empty(backup, bec);
            if (bec || !empty) continue;
        }
        std::error_code tec;
        auto written = fs::last_write_time(entry, tec);
        if (!tec && written < cutoff) stale.push_back(entry);
    }
    for (const auto& entry : stale) {
        if (Cancelled(cancel)) return;
        // The result is ignored, so one folder that resists removal does not stop the others.
        RemoveUpdateFolder(entry);
    }
}

}  // namespace qrv::update
