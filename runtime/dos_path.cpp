/*
 * Translates the guest's DOS paths into host paths and keeps the guest's current directory. A path
 * loses its drive letter, is joined to the current directory if relative, has its dots resolved,
 * gets the host root in front and is then matched to the spelling on disk. Changing the directory
 * uses the same dot handling but does not look at the disk, so a missing folder is accepted. The
 * directory is shared by all drive letters and is part of the snapshot.
 */
#include "runtime/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "runtime/run.h"
#include "runtime/snapshot.h"

namespace {
char cwd[kCwdSize] = "\\";

const dos32::SnapshotBlock path_blocks[] = {
    {"dos.cur_dir", cwd, sizeof cwd},
};
const dos32::SnapshotRegistration path_reg{path_blocks};

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Replaces the spelling of the last component of path[0, end) by that of a folder entry that
// differs only in case.
void fix_component(char* path, std::size_t end) {
    std::size_t slash = end;
    while (slash > 0 && path[slash - 1] != '/') --slash;
    // For "/games/DATA" start is 7 and the folder is "/games"; for "/DATA" start is 1 and the
    // folder is "/" itself.
    if (slash == 0) return;  // no folder part
    const std::size_t start = slash;
    const std::size_t len = end - start;
    if (len == 0) return;
    const std::string folder = start > 1 ? std::string(path, start - 1) : std::string(1, '/');
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        // The length must be equal because the name is overwritten in place.
        if (std::strlen(e->d_name) == len && strncasecmp(e->d_name, path + start, len) == 0) {
            std::memcpy(path + start, e->d_name, len);
            break;
        }
    }
    closedir(dir);
}
}  // namespace

namespace dos {
// Resolves "." and ".." by text alone. "\GAME\..\SAVE" becomes "\SAVE". False, with path
// unchanged, when ".." would climb above the root.
bool resolve_dots(std::string& path) {
    std::vector<std::string> parts;
    bool dotted = false;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && !is_sep(path[j])) ++j;
        std::string part = path.substr(i, j - i);
        if (part == "." || part == "..") dotted = true;
        parts.push_back(std::move(part));
        i = j + 1;
    }
    // A path without dot parts keeps its exact form, including doubled or trailing separators; the
    // rebuild below drops both.
    if (!dotted) return true;
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (kept.empty()) return false;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (const std::string& part : kept) out += "\\" + part;
    path = out.empty() ? "\\" : out;
    return true;
}
}  // namespace dos

// Goes from left to right, since a folder can only be opened to correct the next part once its own
// spelling is right. Parts that exist as written are left alone, and parts with no match keep the
// guest's spelling, as a file about to be created needs.
void fix_case(char* path) {
    const std::size_t n = std::strlen(path);
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && path[i] != '/') continue;
        // The path is cut here for the existence test and restored before fix_component, which
        // works with the end index instead.
        const char saved = path[i];
        path[i] = 0;
        const bool found = exists(path);
        path[i] = saved;
        if (!found) fix_component(path, i);
    }
}

// Looks only at a written drive letter; a path without one gives false.
bool dos_path_on_cd(const char* p) {
    return (p[0] == 'd' || p[0] == 'D') && p[1] == ':';
}

bool host_path(const char* dos_path, char* out, std::size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    std::string path(dos_path, strnlen(dos_path, kDosPathMax));
    const Dos32Config* cfg = dos32_config();
    const char* root = cfg && cfg->game_root ? cfg->game_root : "";
    if (path.size() >= 2 && path[1] == ':') {
        // Any other letter, or D: without a configured CD folder, uses the game folder.
        if ((path[0] == 'd' || path[0] == 'D') && cfg && cfg->cd_root) root = cfg->cd_root;
        path.erase(0, 2);
    }
    // With "\GAME" as current directory, "C:SAVE\A.DAT" becomes "\GAME\SAVE\A.DAT".
    std::string rel = !path.empty() && is_sep(path[0]) ? path : std::string(cwd) + "\\" + path;
    // Done before the root goes in front, so ".." is counted against the guest's root and not the
    // host folders above it. On failure out is left as an empty string.
    if (!dos::resolve_dots(rel)) return false;
    std::string host = std::string(root) + rel;
    if (host.size() > out_size - 1) host.resize(out_size - 1);
    for (char& c : host)
        if (c == '\\') c = '/';
    std::memcpy(out, host.c_str(), host.size() + 1);
    fix_case(out);
    return true;
}

bool dos32_host_path(const char* dos_path, char* out, std::size_t out_size) {
    return host_path(dos_path, out, out_size);
}

const char* dos32_current_dir() {
    return cwd;
}

// Null or an empty string selects the root. The text is stored as given, without resolving dots.
// dir must not be the pointer from dos32_current_dir, because the buffer is cleared before dir is
// read.
void dos32_set_current_dir(const char* dir) {
    std::memset(cwd, 0, sizeof cwd);
    std::strncpy(cwd, dir && *dir ? dir : "\\", sizeof cwd - 1);
}

bool dos32_change_dir(const char* path) {
    std::string p(path, strnlen(path, kDosPathMax));
    // The drive letter is dropped, so a change on D: moves the one shared directory.
    if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
    std::string dir;
    if (!p.empty() && is_sep(p[0]))
        dir = p;
    else if (std::strcmp(cwd, "\\") == 0)
        dir = "\\" + p;
    else
        dir = std::string(cwd) + "\\" + p;
    for (char& c : dir)
        if (c == '/') c = '\\';
    if (!dos::resolve_dots(dir)) return false;
    // Keeps the stored form free of a closing backslash except for the root. An empty path in
    // "\GAME" gives "\GAME\" above and returns to "\GAME" here.
    if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
    if (dir.size() > kCwdSize - 1) dir.resize(kCwdSize - 1);
    dos32_set_current_dir(dir.c_str());
    return true;
}
