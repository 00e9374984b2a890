/*
 * Creates, claims, syncs and removes folders, mostly through open folder descriptors instead of
 * repeated path lookups. A claim takes its stamp from the clock and tries numbered variants until
 * a folder is created. Removal first proves that the folder sits directly in the expected parent,
 * then deletes only listed files. Changes to a folder's entries are followed by a sync of that
 * folder.
 */
#include "saves/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "saves/platform_seam.h"
#include "saves/slot_files.h"
#include "saves/sys.h"

namespace mb::save {
namespace fs = std::filesystem;

std::string BaseStamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto since = now.time_since_epoch();
    auto secs = duration_cast<seconds>(since);
    // The cast rounds toward zero: 250 ms before the epoch gives 0 seconds, corrected here to -1,
    // which leaves 750 ms and not a negative number.
    if (since < secs) secs -= seconds(1);  // floor for instants before the epoch
    int ms = static_cast<int>(duration_cast<milliseconds>(since - secs).count());
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    localtime_r(&t, &tm);
    char head[32];
    std::strftime(head, sizeof head, "%Y%m%d-%H%M%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s-%03d", head, ms);
    return out;
}

std::optional<ClaimedFolder> ClaimFolder(const fs::path& parent, const std::string& prefix,
                                         std::optional<std::chrono::system_clock::time_point> now) {
    // Equal prefixes switch off the second name check.
    return ClaimFolderFreeAs(parent, prefix, prefix, now);
}

std::optional<ClaimedFolder> ClaimFolderFreeAs(
    const fs::path& parent, const std::string& prefix, const std::string& free_prefix,
    std::optional<std::chrono::system_clock::time_point> now) {
    // The stamp is taken once, and retries add _1 to _99 to it, so the clock need not move on.
    std::string base = BaseStamp(now ? *now : std::chrono::system_clock::now());
    sys::Fd dir = sys::OpenFolder(parent);
    for (int n = 0; n < 100; ++n) {
        std::string stamp = n == 0 ? base : base + "_" + std::to_string(n);
        // A parent that can't be opened ends in an empty result, the same as when no name could be
        // claimed.
        if (!dir.ok()) continue;
        std::string name = prefix + stamp;
        struct stat st {};
        if (sys::StatAt(dir.get(), name, &st)) continue;  // taken, a dangling link included
        if (free_prefix != prefix && sys::StatAt(dir.get(), free_prefix + stamp, &st)) continue;
        // Creating the folder is the real claim. If it fails, for instance because the name was
        // taken since the check, the next stamp is tried.
        if (!sys::MkdirAt(dir.get(), name)) continue;
        // The new folder's entry goes to the disk with its parent.
        sys::Fsync(dir.get());
        return ClaimedFolder{sys::AbsolutePath(parent) / name, stamp};
    }
    return std::nullopt;
}

void RemoveOwnFolder(const fs::path& folder, const fs::path& parent,
                     const std::vector<std::string>& names) {
    if (folder.empty()) return;
    fs::path abs = sys::AbsolutePath(folder);
    // A path such as a/b/ has no file name, and its parent path is a/b, the folder itself.
    if (!abs.has_filename()) abs = abs.parent_path();
    // Only a direct child of the parent may be removed.
    if (!SamePath(abs.parent_path(), parent)) return;
    if (!SafeRemovalTarget(abs, parent)) return;
    if (IsLink(abs)) return;
    std::string leaf;
    sys::Fd up = sys::OpenParent(abs, &leaf);
    if (!up.ok()) return;
    sys::Fd dir = sys::OpenFolderAt(up.get(), leaf);
    if (dir.ok()) {
        for (const auto& name : names) {
            struct stat st {};
            // Anything but a regular file under a listed name stays, and so the folder stays too.
            if (sys::StatAt(dir.get(), name, &st) && S_ISREG(st.st_mode))
                sys::UnlinkAt(dir.get(), name);
        }
        sys::Fsync(dir.get());
        dir = sys::Fd();
    }
    // Only an emptied folder goes; anything the module did not write keeps it in place.
    if (sys::RmdirAt(up.get(), leaf)) sys::Fsync(up.get());
}

bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    fs::path ca = fs::weakly_canonical(sys::AbsolutePath(a), ea);
    fs::path cb = fs::weakly_canonical(sys::AbsolutePath(b), eb);
    // Paths that can't be resolved count as different, which makes RemoveOwnFolder refuse them.
    if (ea || eb) return false;
    auto strip = [](fs::path p) {
        // A trailing slash would make equal folders compare unequal. The root is left alone, as it
        // has no name to fall back to.
        if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
        return p;
    };
    return strip(ca) == strip(cb);
}

bool EnsureFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    fs::path abs = sys::AbsolutePath(folder);
    // The walk starts at the root and opens each part relative to the folder before it.
    sys::Fd dir = sys::OpenFolder(abs.root_path().empty() ? fs::path("/") : abs.root_path());
    for (const auto& part : abs.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (!dir.ok()) return false;
        sys::Fd next = sys::OpenFolderAt(dir.get(), name);
        // Only a missing part is created. Another failure, such as a file in the way, leaves next
        // unopened and the function returns false.
        if (!next.ok() && errno == ENOENT) {
            if (sys::MkdirAt(dir.get(), name)) sys::Fsync(dir.get());
            // Opened again whatever the creation returned, so a folder that someone else made in
            // the meantime is accepted.
            next = sys::OpenFolderAt(dir.get(), name);
        }
        dir = std::move(next);
    }
    return dir.ok();
}

bool SyncFolder(const fs::path& folder) {
    sys::Fd dir = sys::OpenFolder(folder);
    return dir.ok() && sys::Fsync(dir.get());
}

}  // namespace mb::save
