/*
 * Walks a folder tree with an explicit stack instead of recursion. Run takes a folder off the
 * stack, counts it and hands it to Visit, which pushes the subfolders and sorts the files into
 * findings, images, patches, CD folders and installers. Keys in `visited` stop link loops and
 * second routes to a folder. Findings are keyed by folder, so files from a folder and its
 * subfolders can add their flags to one Finding through At.
 */
#include "install/discovery/scanner.h"

#include <algorithm>

#include "host/platform/paths.h"
#include "install/discovery/path_keys.h"
#include "install/versions/official_patch.h"
#include "install/versions/resolve_no_case.h"

namespace mb::discovery {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxInstallers = 64;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Looks at the entry itself without following it, so a link whose target is gone still counts as
// existing.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// The name must already be lower-cased, as NameOf returns it.
bool IsImageName(const std::string& name) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (const char* e : {".iso", ".cue", ".bin", ".img", ".gog", ".inst"})
        if (ext == e) return true;
    return false;
}

}  // namespace

// An executable, a demo or a patched executable gives 2 whatever else was seen, and a bare disc
// gives 0. A folder with a CD copy but no executable gets 1 with a start file and 0 without.
int Rank(const Finding& f) {
    if (f.has_exe || f.is_demo || !f.patched_exe.empty()) return 2;
    if (f.is_cd) return 0;
    if (!f.has_cd) return 1;
    return f.has_start_file ? 1 : 0;
}

// Creates the finding on first use; later calls for the same folder return the same one and keep
// its first path.
Finding& Scanner::At(const fs::path& folder) {
    Finding& f = findings[KeyOf(folder)];
    if (f.path.empty()) f.path = folder;
    return f;
}

void Scanner::Run() {
    Stack stack;
    stack.emplace_back(root, 0);
    // Marked before the walk, so a link back to the root is not walked again.
    visited.insert(KeyOf(root));
    while (!stack.empty()) {
        if (options.cancelled && options.cancelled()) {
            result.cancelled = true;
            return;
        }
        // The limit is tested before the next folder is counted. With a limit of 3, three folders
        // are visited and the flag is set only if a fourth is waiting.
        if (result.folders_searched >= options.max_folders) {
            result.folder_limited = true;
            return;
        }
        auto [folder, level] = stack.back();
        stack.pop_back();
        ++result.folders_searched;
        if (options.progress) options.progress({result.folders_searched, folder, 0, 0});
        Visit(folder, level, stack);
    }
}

void Scanner::Visit(const fs::path& folder, uint32_t level, Stack& stack) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        ++result.unreadable_folders;
    } else {
        // A failed increment moves the iterator to the end, so the error is noticed after the
        // loop. Entries read before it are still used.
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            entries.push_back(*it);
        }
        if (ec) ++result.unreadable_folders;
    }
    // Descending order, because the stack returns the last folder pushed first: "b" then "a" go
    // in, and "a" is visited before "b". Files in a folder are therefore recorded in descending
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return b.path() < a.path();
              });

    const std::string folder_name = NameOf(folder);
    const fs::path parent = folder.parent_path();
    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        std::error_code type_ec;
        fs::file_type reported = entry.symlink_status(type_ec).type();
        bool is_link = !type_ec && reported == fs::file_type::symlink;
        fs::file_type type = reported;
        // Links and entries of unclear type are looked up again through their target. An entry
        // that still cannot be read gets type none and is skipped below.
        if (type_ec || is_link || reported == fs::file_type::unknown ||
            reported == fs::file_type::none) {
            std::error_code status_ec;
            fs::file_status status = fs::status(path, status_ec);
            type = status_ec ? fs::file_type::none : status.type();
        }

        if (type == fs::file_type::directory) {
            // A linked folder is followed only when its target is the root or lies inside it;
            // others are counted and left alone.
            if (is_link) {
                std::error_code c1, c2;
                fs::path first = fs::weakly_canonical(path, c1);
                if (c1) first = path;
                fs::path second = fs::weakly_canonical(first, c2);
                if (c2) second = first;
                std::string target = PathToUtf8(second.lexically_normal());
                if (target != KeyOf(root) && !IsPathInside(first, root)) {
                    ++result.skipped_links;
                    continue;
                }
            }
            std::string key = KeyOf(path);
            if (!visited.insert(key).second) continue;
            // The root is level 0. With a max_depth of 5, folders on level 5 are still read, but
            // their subfolders are not.
            if (level >= options.max_depth) {
                result.depth_limited = true;
                continue;
            }
            stack.emplace_back(Canonical(path), level + 1);
            continue;
        }
        if (type != fs::file_type::regular || is_link) continue;

        std::string name = NameOf(path);
        // In a "patch" subfolder this file marks the parent as a game folder, provided the parent
        // belongs to the search. Next to the two other patch files it marks a patch source.
        // Anywhere else it is a patched executable standing alone.
        if (name == "mb_v12.exe") {
            if (folder_name == "patch" && Within(parent, root)) {
                At(parent).has_exe = true;
            } else if (Exists(ResolveNoCase(folder, kPatchNames[1])) &&
                       Exists(ResolveNoCase(folder, kPatchNames[2]))) {
                patches.push_back(folder);
            } else {
                At(folder).patched_exe = path;
            }
        } else if (name == "mb.exe") {
            std::error_code master_ec;
            // The order matters: cd/data is a CD copy inside a game folder even when MASTER lies
            // beside the executable. Only otherwise does MASTER in a data folder mark the parent
            // as a disc.
            if (folder_name == "data" && NameOf(parent) == "cd") {
                At(parent.parent_path()).has_cd = true;
                cd_folders.push_back(parent);
            } else if (folder_name == "data" &&
                       fs::is_regular_file(ResolveNoCase(folder, "MASTER"), master_ec)) {
                At(parent).is_cd = true;
            } else {
                At(folder).has_exe = true;
            }
        } else if (EndsWith(name, ".zip") &&
                   (name.rfind("mb_p12", 0) == 0 || name.rfind("mb_v12", 0) == 0)) {
            patches.push_back(path);
        } else if (IsImageName(name)) {
            images.push_back(path);
        } else if (name == "mb.bat" || name == "mirebroo.pif") {
            At(folder).has_start_file = true;
        } else if (name == "mbdemo.exe" || name == "mbsample.exe" || name == "preview.exe" ||
                   name == "preview.dat") {
            At(folder).is_demo = true;
        } else if (name.size() >= 5 && EndsWith(name, ".exe") &&
                   installers.size() < kMaxInstallers) {
            installers.push_back(path);
        }
    }
}

}  // namespace mb::discovery
