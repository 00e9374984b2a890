/*
 * Replaces an installed folder by renames, so that the previous installation stays available as a
 * backup until the new one is in place. SettleBackup deals with a backup left by an earlier run,
 * PreserveUserData copies saves and CONFIG into the work folder, and Swap moves the old folder
 * aside, the work folder in, and the old one back if that fails. Swap refuses to start while a
 * backup exists, so SettleBackup has to come before it. Folder renames go through Move, which
 * retries while the system reports the path as busy, and failed steps are recorded in the
 * ImportResult.
 */
#include "install/import/import_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/versions/validation.h"

namespace mb::import {

namespace fs = std::filesystem;

namespace {

const char kKept[] =
    "Close any program that is using the game folder and try again. Your current installation was "
    "kept.";
const char kInBackup[] =
    "Your previous installation could not be put back automatically; it was kept in the folder "
    "with the same "
    "name ending in .old.";

void Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only these two errors are treated as passing, and so worth another attempt in Move.
bool Busy(const std::error_code& ec) {
    return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

// Whether anything (a link included) is at the path; false with `ec` set when that cannot be told.
bool Present(const fs::path& path, std::error_code& ec) {
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return !ec && fs::exists(st);
}

std::error_code Errno() {
    return std::error_code(errno, std::generic_category());
}

// The type is checked on the open descriptor, not on the path, so the file examined is the file
// read. O_NOFOLLOW makes either open fail when the last path component is a link.
bool CopyRegular(const fs::path& from, const fs::path& to, std::error_code& ec) {
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        ec = Errno();
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        ::close(in);
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        ec = Errno();
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ec = Errno();
            ok = false;
            break;
        }
        if (n == 0) break;
        // A write may accept less than it was given: if 40000 of 65536 bytes go out, the next turn
        // starts at offset 40000 with 25536 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ec = Errno();
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // Closing can report a late write error, which fails the copy too, but it must not overwrite
    // an earlier error in `ec`.
    if (::close(out) != 0 && ok) {
        ec = Errno();
        ok = false;
    }
    ::close(in);
    return ok;
}

// Copies a tree entry by entry; each entry's own type (a link is never followed) decides.
bool CopyTree(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::file_status st = fs::symlink_status(from, ec);
    if (ec) return false;
    // A link fails the whole copy instead of being skipped, so the caller never takes a tree with
    // a missing entry for a complete one.
    if (fs::is_symlink(st)) {
        ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return false;
    }
    if (fs::is_directory(st)) {
        fs::create_directories(to, ec);
        if (ec) return false;
        fs::directory_iterator it(from, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (!CopyTree(it->path(), to / it->path().filename(), ec)) return false;
        return !ec;
    }
    if (fs::is_regular_file(st)) return CopyRegular(from, to, ec);
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
}

}  // namespace

// Makes at least one attempt and leaves the number made in `attempts`. With the defaults of 50
// attempts and 200 ms, a path that stays busy costs 49 pauses, about 9.8 seconds. Other errors
// return at once, among them a rename across file systems, which waiting cannot cure.
std::error_code Move(const ImportOptions& options, const fs::path& from, const fs::path& to,
                     int& attempts) {
    for (int n = 1;; ++n) {
        std::error_code ec;
        if (options.rename) {
            ec = options.rename(from, to);
        } else if (std::rename(from.c_str(), to.c_str()) != 0) {
            ec = Errno();
        }
        attempts = n;
        if (!ec) return ec;
        if (!Busy(ec) || n >= options.max_attempts) return ec;
        Pause(options.retry_delay_ms);
    }
}

// Deletes the backup folder, retrying up to max_attempts times.
bool RemoveBackup(const ImportOptions& options, const fs::path& backup, const fs::path& root) {
    if (HasLinkComponent(backup) || !IsSafeRemovalTarget(backup, root)) return false;
    for (int n = 1;; ++n) {
        // The path is checked again on every turn because it may have changed during the pause; a
        // failed check skips the deletion but still uses up an attempt.
        if (!HasLinkComponent(backup) && IsSafeRemovalTarget(backup, root)) {
            std::error_code ec;
            fs::remove_all(backup, ec);
            if (!ec) return true;
        }
        std::error_code ec;
        bool exists = Present(backup, ec);
        if (ec || !exists) return true;
        if (n >= options.max_attempts) return false;
        Pause(options.retry_delay_ms);
    }
}

void SafeRemove(const fs::path& path, const fs::path& root) {
    if (HasLinkComponent(path) || !IsSafeRemovalTarget(path, root)) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Strips trailing dots and spaces so that callers can add their own punctuation: "Access denied. "
// becomes "Access denied".
std::string Reason(const std::error_code& error) {
    std::string text = error.message();
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

// Fills two texts: `message` is the sentence for the player, `detail` the line of key=value pairs
// that is also logged. `rollback` and `previous` tell what became of the old installation.
void Fail(ImportResult& result, const char* step, const char* operation, const fs::path& from,
          const fs::path& to, const std::error_code& error, int attempts,
          const std::string& message, const std::string& rollback, const char* previous) {
    result.message = message;
    result.detail = std::string("step=") + step + " operation=" + operation +
                    " native_error=" + std::to_string(error.value()) + " (" +
                    error.category().name() + ": " + error.message() +
                    ") attempts=" + std::to_string(attempts) + " from=" + PathToUtf8(from) +
                    " to=" + PathToUtf8(to) + " rollback=" + rollback + " previous=" + previous;
    Log().Write("error", "import transaction failed: " + result.detail);
}

// Brings the folders to a state Swap accepts. With no backup there is nothing to do; a backup
// without a destination means the run stopped between the two renames, so it is moved back; with
// both present the destination has to validate before the backup is deleted.
bool SettleBackup(const ImportOptions& options, const fs::path& destination, const fs::path& backup,
                  ImportResult& result) {
    std::error_code ec;
    bool backup_exists = Present(backup, ec);
    if (ec) {
        result.message = "cannot read " + PathToUtf8(backup) + ": " + ec.message();
        return false;
    }
    if (!backup_exists) return true;
    std::error_code dest_ec;
    bool destination_exists = Present(destination, dest_ec);
    if (dest_ec || !destination_exists) {
        int attempts = 0;
        std::error_code moved = Move(options, backup, destination, attempts);
        if (!moved) {
            Log().Write(
                "warn",
                "import transaction: the installation of an interrupted import was restored from " +
                    PathToUtf8(backup));
            return true;
        }
        Fail(result, "recover", "rename", backup, destination, moved, attempts,
             "cannot restore the installation of an interrupted import: " + Reason(moved) + ". " +
                 kInBackup,
             "failed", "kept-in-backup");
        return false;
    }
    if (ValidateInstalled(destination).ok) {
        if (RemoveBackup(options, backup, destination.parent_path())) {
            Log().Write("warn",
                        "import transaction: removed the backup an earlier import left beside " +
                            PathToUtf8(destination));
            return true;
        }
        Fail(result, "cleanup", "remove", backup, {},
             std::error_code(EBUSY, std::generic_category()), options.max_attempts,
             std::string("cannot remove the backup of an earlier import. ") + kKept, "none",
             "kept");
        return false;
    }
    // No system call failed here, hence error value 0 and 0 attempts. The backup stays because it
    // may be the only working installation.
    Fail(result, "cleanup", "verify", backup, destination,
         std::error_code(0, std::system_category()), 0,
         "cannot remove the backup of an earlier import. The current installation could not be "
         "verified, so the "
         "backup of an earlier import was kept in the folder with the same name ending in .old.",
         "none", "kept-in-backup");
    return false;
}

// A missing source counts as success, since an installation need not have saves or a CONFIG yet.
bool CopyPreserved(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(from, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = ec.message();
        return false;
    }
    if (!fs::exists(st)) return true;
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (!CopyTree(from, to, ec)) {
        error = "cannot preserve " + PathToUtf8(from) + ": " + ec.message();
        return false;
    }
    return true;
}

// Must run before Swap, while `previous` is still at its own path. A CONFIG carried over
// overwrites the one already in the work folder.
bool PreserveUserData(const fs::path& previous, const fs::path& work, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(previous, ec)) return true;
    if (!CopyPreserved(previous / "savegame", work / "savegame", error)) return false;
    if (!CopyPreserved(previous / "CONFIG", work / "CONFIG", error)) return false;
    // Looks only at the top level of the folder for loose save files.
    fs::directory_iterator it(previous, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        bool regular = fs::is_regular_file(it->status(type_ec));
        if (type_ec) {
            error = type_ec.message();
            return false;
        }
        std::string name = media::AsciiLower(PathToUtf8(it->path().filename()));
        // The length test keeps size() - 4 from wrapping on short names. "GAME1.SAV" is lowered to
        // "game1.sav", and its last four characters, from position 5, match ".sav".
        bool kept = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".sav") == 0 ||
                                         name.compare(name.size() - 4, 4, ".dat") == 0);
        if (regular && kept && !CopyPreserved(it->path(), work / it->path().filename(), error))
            return false;
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// Two renames make the exchange: destination to backup, then work to destination. The first is
// needed because a rename cannot replace a folder that has contents.
bool Swap(const ImportOptions& options, const fs::path& work, const fs::path& staging,
          const fs::path& destination, const fs::path& backup, ImportResult& result) {
    bool backed_up = false;
    std::error_code ec;
    bool destination_exists = Present(destination, ec);
    if (destination_exists) {
        backed_up = true;
        std::error_code backup_ec;
        bool backup_exists = Present(backup, backup_ec);
        // These checks come before anything is moved, so a refusal leaves the old installation
        // where it was and discards only the work folder.
        if (HasLinkComponent(destination) || HasLinkComponent(backup) || backup_exists ||
            backup_ec || !IsSafeRemovalTarget(backup, destination.parent_path())) {
            SafeRemove(work, staging);
            result.message = "refusing to replace an unsafe backup path";
            return false;
        }
        int attempts = 0;
        std::error_code moved = Move(options, destination, backup, attempts);
        if (moved) {
            SafeRemove(work, staging);
            Fail(result, "backup", "rename", destination, backup, moved, attempts,
                 "cannot replace the existing installation: " + Reason(moved) + ". " + kKept,
                 "none", "kept");
            return false;
        }
    }
    const char* operation = "rename";
    fs::path target = destination;
    int attempts = 0;
    std::error_code commit;
    // Shares `commit` with the rename below, so failing to create the parent folder takes the same
    // rollback path.
    fs::create_directories(destination.parent_path(), commit);
    if (commit) {
        operation = "create_directories";
        target = destination.parent_path();
    } else {
        commit = Move(options, work, destination, attempts);
    }
    if (commit) {
        std::string rollback = "none", tail = ".";
        const char* previous = "missing";
        // Only an installation moved aside above can be put back. If that rename fails as well,
        // the backup is left in place and the message tells the player where to find it.
        if (backed_up) {
            int back_attempts = 0;
            std::error_code back = Move(options, backup, destination, back_attempts);
            if (!back) {
                rollback = "restored";
                previous = "kept";
                tail = std::string(". ") + kKept;
            } else {
                rollback = "failed (" + back.message() + ")";
                previous = "kept-in-backup";
                tail = std::string(". ") + kInBackup;
            }
        }
        SafeRemove(work, staging);
        Fail(result, "commit", operation, work, target, commit, attempts,
             "cannot commit the installation: " + Reason(commit) + tail, rollback, previous);
        return false;
    }
    // The new installation is already in place, so a backup that cannot be deleted is only logged
    // and the import still succeeds.
    if (backed_up && !RemoveBackup(options, backup, destination.parent_path()))
        Log().Write("warn", "import transaction: the backup " + PathToUtf8(backup) +
                                " could not be removed; the next import removes it");
    return true;
}

}  // namespace mb::import
