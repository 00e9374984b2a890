/*
 * Imports a game by building a complete copy in a new work folder under staging and then
 * exchanging it for the destination. ImportGame plans the files and checks every path before it
 * takes the lock, and only under the lock settles the backup and starts copying. CopyFile handles
 * one file at a time, trying CopyInKernel before it streams the source. The manifest is written
 * and the copy validated before Swap, and once the work folder is set up, a failure ahead of Swap
 * removes it again.
 */
#include "install/import/import_game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

#include "host/platform/ini_file.h"
#include "host/platform/layout.h"
#include "host/platform/locks.h"
#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "install/import/import_plan.h"
#include "install/import/import_transaction.h"
#include "install/media/disc_image.h"
#include "install/media/path_rules.h"
#include "install/versions/validation.h"

namespace mb {

namespace fs = std::filesystem;
using namespace import;

namespace {

constexpr size_t kCopyChunk = 65536;

// Climbs from the candidate to the file system root and compares each step with the folder by file
// identity, so another spelling of the same folder still matches. The folder itself counts as
// within. A folder that does not exist never matches.
bool IsWithin(const fs::path& candidate, const fs::path& folder) {
    std::error_code ec;
    fs::path p = Absolute(candidate);
    fs::path canonical = fs::weakly_canonical(p, ec);
    if (!ec) p = canonical;
    for (;;) {
        std::error_code eq;
        if (fs::equivalent(p, folder, eq) && !eq) return true;
        fs::path up = p.parent_path();
        // The root is its own parent, which ends the climb.
        if (up == p) return false;
        p = up;
    }
}

bool IsHiddenRepoName(const std::string& name) {
    std::string lower = media::AsciiLower(name);
    return lower == ".git" || lower == ".claude";
}

// True when nothing is there, or when the whole tree consists of ordinary files and folders
// without links or the repository names above. Anything unreadable counts as a refusal.
bool CanReplaceTree(const fs::path& destination) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(destination, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    if (!fs::exists(st)) return true;
    if (!fs::is_directory(st)) return false;
    fs::recursive_directory_iterator it(destination, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        if (IsHiddenRepoName(PathToUtf8(it->path().filename()))) return false;
        if (HasLinkComponent(it->path())) return false;
        std::error_code type_ec;
        fs::file_status s = it->symlink_status(type_ec);
        if (type_ec || (!fs::is_regular_file(s) && !fs::is_directory(s))) return false;
    }
    // A failed increment ends the loop by moving the iterator to the end, so the error has to be
    // checked once more here.
    return !ec;
}

std::string IsoTime() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// "DATA/MB.EXE" passes; "/DATA", "../DATA" and an empty path do not.
bool PlainRelative(const fs::path& path) {
    if (path.empty() || path.has_root_name() || path.has_root_directory()) return false;
    for (const fs::path& part : path)
        if (part == "." || part == "..") return false;
    return true;
}

// Copies a plain source file chunk by chunk inside the kernel, which spares the two copies
// through user memory. The chunk callback is asked before each chunk is taken (cancel) and told
// its length after it was written. Empty when the file system cannot do it before the first
// byte, so that the caller streams the file instead; otherwise whether the copy completed.
std::optional<bool> CopyInKernel(const SourceFile& source, int out,
                                 const std::function<bool(uint64_t)>& chunk, bool& write_failed) {
    if (!source.plain() || source.path.empty()) return std::nullopt;
    int in = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::nullopt;
    // The call reads at this offset and advances it itself, while the output goes to the file
    // position of `out`.
    loff_t from = static_cast<loff_t>(source.offset);
    bool started = false;
    std::optional<bool> result;
    for (;;) {
        ssize_t n = ::copy_file_range(in, &from, out, nullptr, kCopyChunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // Falling back is possible only while nothing has been written. Later the output already
        // holds data, and streaming the whole file would add it a second time.
        if (n < 0 && !started &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            result = std::nullopt;
            break;
        }
        if (n < 0) {
            // Tells a full disk, an exhausted quota or an oversized file from other errors, so
            // that CopyFile reports a write problem instead of a read problem.
            write_failed = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
            result = false;
            break;
        }
        if (n == 0) {
            result = true;
            break;
        }
        started = true;
        if (!chunk(static_cast<uint64_t>(n))) {
            result = false;
            break;
        }
    }
    ::close(in);
    return result;
}

// Copies one planned file below `work`. `running` carries the byte count across files, so progress
// is measured against the whole import.
bool CopyFile(const ImportFile& file, const fs::path& work, int64_t& running, int64_t total,
              const ImportProgress& progress, const ImportCancel& cancel, std::string& error) {
    const std::string label = PathToUtf8(file.destination);
    // Joining an absolute path to `work` would discard `work`, and ".." could climb out of it, so
    // the destination is checked before the join.
    if (!PlainRelative(file.destination)) {
        error = "refused a file outside the game folder: " + label;
        return false;
    }
    fs::path target = work / file.destination;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        error = "cannot create " + PathToUtf8(target.parent_path()) + ": " + ec.message();
        return false;
    }
    // The work folder is private and new: nothing in it may be a link.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "cannot copy " + label;
        return false;
    }
    bool cancelled = false, write_failed = false;
    std::optional<bool> kernel = CopyInKernel(
        file.source, out,
        [&](uint64_t n) {
            if (cancel && cancel()) {
                cancelled = true;
                return false;
            }
            running += static_cast<int64_t>(n);
            if (progress) progress(running, total, label);
            return true;
        },
        write_failed);
    // The source is streamed only when the kernel copy gave no answer. A kernel copy that failed
    // or was cancelled is final.
    bool complete = kernel ? *kernel : file.source.Visit([&](const uint8_t* bytes, uint64_t n) {
        if (cancel && cancel()) {
            cancelled = true;
            return false;
        }
        // A write may take fewer bytes than asked: if 60 of 100 are written, the next round
        // continues at byte 60 with the remaining 40.
        for (uint64_t done = 0; done < n;) {
            ssize_t w = ::write(out, bytes + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                write_failed = true;
                return false;
            }
            done += static_cast<uint64_t>(w);
        }
        running += static_cast<int64_t>(n);
        if (progress) progress(running, total, label);
        return true;
    });
    // Closed before the outcome is examined, so that each way out releases the descriptor. Its
    // result still matters, because some file systems report a write error only on close.
    int closed = ::close(out);
    if (cancelled) {
        // ImportGame compares the error with this exact text to tell a cancelled import from a
        // failed one.
        error = "cancelled";
        return false;
    }
    // Cancellation and write errors also leave the copy incomplete, so they are tested before the
    // read error.
    if (write_failed) {
        error = "cannot write " + PathToUtf8(target);
        return false;
    }
    if (!complete) {
        error = "cannot read " + label;
        return false;
    }
    if (closed != 0) {
        error = "cannot finish " + PathToUtf8(target);
        return false;
    }
    return true;
}

ImportResult Failed(ImportResult result, const std::string& message) {
    result.message = message;
    return result;
}

}  // namespace

ImportOptions ImportOptionsFor(const Candidate& candidate, const fs::path& destination) {
    ImportOptions options;
    options.hard_disk = candidate.root;
    options.cd = candidate.cd_root;
    options.image = candidate.cd_image;
    options.patch = candidate.patch;
    options.cd_only = candidate.cd_only;
    // Sharing the media keeps the temporary folder in place for as long as these options exist,
    // even if the search result is gone.
    options.media = candidate.media;
    options.destination = destination;
    return options;
}

ImportResult ImportGame(const ImportOptions& options, const ImportProgress& progress,
                        const ImportCancel& cancel) {
    ImportResult result;
    // A given CD, or a CD-only import, fixes the roots as passed. Otherwise RootsOf derives them
    // from the hard disk folder alone.
    InstallRoots roots = !options.cd.empty() || options.cd_only
                             ? InstallRoots(options.hard_disk, options.cd)
                             : RootsOf(options.hard_disk);
    roots.image = options.image;
    roots.patch = options.patch;
    roots.cd_only = options.cd_only;

    ImportPlan plan;
    std::string error;
    if (!BuildImportPlan(roots, &plan, &error)) return Failed(result, error);

    const fs::path destination = Absolute(options.destination);
    const fs::path staging = options.staging.empty() ? StagingRoot() : options.staging;
    fs::path backup = destination;
    // Appends to the last name instead of adding a component: /games/mb gives /games/mb.old, a
    // sibling of the destination.
    backup += ".old";

    // Collects the conditions under which the destination or staging folder is refused. It runs
    // before the lock file, the backup and the work folder are touched.
    auto invalid = [&] {
        std::string name = PathToUtf8(options.destination.filename());
        // Taken from the path as given. A path that ends in a separator has an empty file name and
        // is refused too.
        if (name.empty() || name == "." || name == "..") return true;
        if (destination.empty() || destination == destination.root_path()) return true;
        if (staging.empty() || staging == staging.root_path()) return true;
        std::error_code ec;
        fs::path here = fs::current_path(ec);
        // The process must not be working inside the folder that the import replaces.
        if (!ec && IsWithin(here, destination)) return true;
        if (HasLinkComponent(options.destination) || HasLinkComponent(staging)) return true;
        if (!IsSafeRemovalTarget(destination, destination.parent_path())) return true;
        for (const fs::path& part : destination)
            if (IsHiddenRepoName(PathToUtf8(part))) return true;
        if (HasLinkComponent(backup)) return true;
        fs::path staging_abs = Absolute(staging);
        if (staging_abs == destination || staging_abs == backup) return true;
        // IsWithin matches only folders that exist, so IsPathInside is asked as well, for a
        // destination or backup that is not there yet.
        if (IsWithin(staging, destination) || IsWithin(staging, backup) ||
            IsPathInside(staging, destination) || IsPathInside(staging, backup))
            return true;
        return false;
    };
    if (invalid()) return Failed(result, "invalid import destination");

    std::shared_ptr<const DiscImage> image;
    if (!roots.image.empty()) {
        image = DiscImage::Open(roots.image, &error);
        if (!image) return Failed(result, error);
    }
    // Lists every place the import may read from, including the temporary media folder and the
    // path the image was opened under. Empty ones are skipped below.
    std::vector<fs::path> sources = {options.hard_disk, roots.cd, roots.image, roots.patch};
    if (options.media && options.media->folder) sources.push_back(*options.media->folder);
    if (image) sources.push_back(image->path);
    for (const fs::path& source : sources) {
        if (source.empty()) continue;
        // A source in the destination or its backup would lie in a folder that the import itself
        // replaces.
        if (IsWithin(source, destination) || IsWithin(source, backup))
            return Failed(result,
                          "the folder to import is inside the folder the import replaces: " +
                              PathToUtf8(source));
        // The opposite direction: with the destination, backup or staging folder inside a source,
        // the import would write into the original files.
        if (HasLinkComponent(source) || IsWithin(destination, source) || IsWithin(backup, source) ||
            IsWithin(staging, source))
            return Failed(result, "Cannot replace game files inside an original installation.");
    }

    // Lies beside the destination, not in it, so exchanging the folder does not carry the lock
    // file away.
    fs::path lock_path = destination.parent_path() / "import.lock";
    FileLock lock(lock_path);
    // State 0 means the lock was taken and 1 that another process holds it. Only state 1 sets
    // `busy`; other values mean the lock could not be taken at all.
    if (lock.state != 0) {
        bool held = lock.state == 1;
        result.busy = held;
        Log().Write("warn", std::string("import refused: ") +
                                (held ? "the import lock is held by another process"
                                      : "the import lock cannot be taken") +
                                " (" + PathToUtf8(lock_path) + ")");
        return Failed(
            result,
            held ? "Another import or reinstallation is running. Wait for it to finish, then try "
                   "again."
                 : "The import cannot be started because its lock could not be taken. Check that "
                   "the game folder can be written to.");
    }
    if (options.game_running && options.game_running())
        return Failed(result, "The game is running. Close it before importing.");

    if (!SettleBackup(options, destination, backup, result)) return result;
    if (!EnsureDirectory(staging, &error)) return Failed(result, error);

    char name[40];
    auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    // "install-" and at most 16 hexadecimal digits need 25 bytes with the terminator, which fits
    // the buffer.
    std::snprintf(name, sizeof name, "install-%llx",
                  static_cast<unsigned long long>(
                      std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count()));
    const fs::path work = staging / name;
    // mkdir fails when the name already exists, which guarantees a new folder. CopyFile relies on
    // that when it opens its targets.
    if (::mkdir(work.c_str(), 0755) != 0 || HasLinkComponent(work) ||
        !IsSafeRemovalTarget(work, staging))
        return Failed(result, "Cannot create a private temporary folder for import.");

    int64_t running = 0;
    for (const ImportFile& file : plan.files) {
        // Asked between files as well, since an empty file never reaches the cancel check inside
        // the copy.
        if (cancel && cancel()) {
            result.cancelled = true;
            SafeRemove(work, staging);
            return Failed(result, "import failed");
        }
        if (!CopyFile(file, work, running, plan.bytes, progress, cancel, error)) {
            result.cancelled = error == "cancelled";
            SafeRemove(work, staging);
            return Failed(result, error.empty() ? "import failed" : error);
        }
    }

    // Looked at only now because copying can take long and the destination may have changed
    // meanwhile.
    if (!CanReplaceTree(destination)) {
        SafeRemove(work, staging);
        return Failed(result, "invalid import destination");
    }
    // User data goes into the work folder before validation, so the check sees the folder in the
    // form that is swapped in.
    if (options.preserve_user_data && !PreserveUserData(destination, work, error)) {
        SafeRemove(work, staging);
        return Failed(result, error);
    }

    IniFile manifest;
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    std::string scripts;
    // Joins the names with "|" and no leading separator: "a" and "b" give "a|b".
    for (const std::string& s : plan.scripts_derived) scripts += (scripts.empty() ? "" : "|") + s;
    manifest.Set("install", "bytes", std::to_string(plan.bytes));
    manifest.Set("install", "cd_from_image", flag(plan.cd_from_image));
    manifest.Set("install", "exe_sha256", plan.exe_sha256);
    manifest.Set("install", "files", std::to_string(plan.files.size()));
    manifest.Set("install", "hd_from_cd", flag(plan.hd_from_cd));
    manifest.Set("install", "installed_at", IsoTime());
    manifest.Set("install", "name", plan.name);
    manifest.Set("install", "official_patch_added", flag(plan.official_patch_added));
    manifest.Set("install", "original_version", plan.original_version);
    manifest.Set("install", "prepared_version", plan.prepared_version);
    manifest.Set("install", "scripts_derived", scripts);
    manifest.Set("install", "version", plan.version);
    if (!manifest.Save(work / "install.ini", &error)) {
        SafeRemove(work, staging);
        return Failed(result, error);
    }

    InstallCheck check = ValidateSource(work);
    // A copy that validates as a different version than the plan promised is refused as well.
    bool passed = check.ok && check.id == plan.version;
    // The last point at which the import can be cancelled; Swap is not given the callback.
    bool cancelled_now = passed && cancel && cancel();
    if (!passed || cancelled_now) {
        SafeRemove(work, staging);
        result.cancelled = cancelled_now;
        return Failed(result, cancelled_now
                                  ? "cancelled"
                                  : "the imported files failed validation: " + check.message);
    }

    if (!Swap(options, work, staging, destination, backup, result)) return result;

    // Set only after the swap has succeeded, so `ok` means that the destination holds the new
    // files.
    result.ok = true;
    result.version = plan.version;
    result.name = plan.name;
    result.original_version = plan.original_version;
    result.prepared_version = plan.prepared_version;
    result.official_patch_added = plan.official_patch_added;
    result.cd_from_image = plan.cd_from_image;
    result.hd_from_cd = plan.hd_from_cd;
    result.scripts_derived = plan.scripts_derived;
    result.files = static_cast<int64_t>(plan.files.size());
    result.bytes = plan.bytes;
    result.install_dir = destination;
    Log().Write("info", "import: " + std::to_string(result.files) + " files, " +
                            std::to_string(result.bytes) + " bytes, version " + plan.version);
    return result;
}

}  // namespace mb
