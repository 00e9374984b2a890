/*
 * Replaces an installed AppImage by building the new file beside it and renaming it into place,
 * with a locked journal that names the temporary and backup files. SwapAppImage checks, copies,
 * verifies, backs up and renames, then hands the open folder and journal to its caller in
 * AppImageSwap. FinishAppImageSwap must follow a successful swap, to drop or restore the backup
 * and release the lock. ApplyAppImageUpdate runs both around a trial start of the new program.
 * RecoverAppImageSwap cleans up after a swap that was interrupted.
 */
#include "update/appimage_swap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "update/digest.h"
#include "update/process_launch.h"
#include "update/relative_paths.h"

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

constexpr char kSwapInfix[] = ".qrv-update-";
constexpr size_t kCopyBuffer = 1 << 20;
// Room demanded beyond the size of the download: 16 MiB, so a 100 MiB update needs 116 MiB free.
constexpr uint64_t kSpareBytes = 16u << 20;
constexpr size_t kJournalReadBytes = 4096;

// Owns one descriptor and closes it on every return path. release() gives up ownership, which is
// how SwapAppImage moves its descriptors into AppImageSwap. Copying is deleted because two owners
// would close the same number twice.
class Descriptor {
   public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

   private:
    int fd_;
};

// The -1 makes a repeated call do nothing, and in folder_fd it tells FinishAppImageSwap that no
// swap is open.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Links are not followed, so a dangling link still counts as a taken name.
bool Exists(int folder_fd, const std::string& name) {
    struct stat st;
    return ::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames and removals are changes to the folder, so syncing the files alone would not make them
// last through a power loss.
void SyncFolder(int folder_fd) {
    ::fsync(folder_fd);
}

// Takes the lock without waiting, then checks that the name still leads to the locked inode. A
// finishing process deletes the journal while holding the lock, so a process that opened it just
// before could otherwise hold a lock on a deleted file while another locks a new one.
bool LockJournal(int folder_fd, const std::string& journal, int journal_fd) {
    if (::flock(journal_fd, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat by_fd, by_name;
    if (::fstat(journal_fd, &by_fd) != 0) return false;
    if (::fstatat(folder_fd, journal.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data, so the loop goes on from the first unwritten byte.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Rewrites the same inode because the lock is tied to it; renaming a new file into place would
// leave the lock on the old one. Truncating first keeps the tail of a longer earlier text from
// surviving.
bool WriteJournal(int journal_fd, const std::string& text) {
    if (::ftruncate(journal_fd, 0) != 0) return false;
    if (::lseek(journal_fd, 0, SEEK_SET) != 0) return false;
    if (!WriteAll(journal_fd, text.data(), text.size())) return false;
    return ::fsync(journal_fd) == 0;
}

std::string JournalText(const std::string& name, const std::string& temporary,
                        const std::string& backup, const char* state) {
    return "appimage=" + name + "\ntemporary=" + temporary + "\nbackup=" + backup +
           "\nstate=" + state + "\n";
}

// Returns the rest of the first line that starts with "key=": for "state=copy\n" and key "state"
// that is "copy". A missing key and an empty value both give an empty string.
std::string JournalValue(const std::string& text, const std::string& key) {
    std::string wanted = key + "=";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, wanted.size(), wanted) == 0 && end - start >= wanted.size())
            return text.substr(start + wanted.size(), end - start - wanted.size());
        if (end == text.size()) break;
        start = end + 1;
    }
    return {};
}

// Accepts only names of the form SwapAppImage builds. For "A.AppImage" and ".tmp",
// ".A.AppImage.qrv-update-412-0.tmp" passes. The strict size comparison demands something between
// prefix and ending, and the slash test keeps the name inside the folder.
bool IsSwapFileName(const std::string& value, const std::string& name, const std::string& ending) {
    std::string prefix = "." + name + kSwapInfix;
    return value.size() > prefix.size() + ending.size() &&
           value.compare(0, prefix.size(), prefix) == 0 &&
           value.compare(value.size() - ending.size(), ending.size(), ending) == 0 &&
           value.find('/') == std::string::npos;
}

bool CopyDescriptor(int in, int out) {
    std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
    while (true) {
        ssize_t n = ::read(in, buffer.get(), kCopyBuffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(out, buffer.get(), static_cast<size_t>(n))) return false;
    }
}

bool RemoveName(int folder_fd, const std::string& name) {
    return ::unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

// Undoes or completes an interrupted swap; the caller must hold the journal lock. It goes by which
// files exist, not by the recorded state. If the AppImage is present, old or new, the backup is
// surplus; if it is absent, the backup is renamed back. The temporary file goes in either case.
bool RecoverFromJournal(int folder_fd, const std::string& name, int journal_fd,
                        std::string& error) {
    char buffer[kJournalReadBytes];
    ssize_t n = ::pread(journal_fd, buffer, sizeof buffer, 0);
    // A journal just created by SwapAppImage is empty and names nothing to clean up.
    if (n <= 0) return true;
    std::string text(buffer, static_cast<size_t>(n));
    std::string temporary = JournalValue(text, "temporary");
    std::string backup = JournalValue(text, "backup");
    std::string appimage = JournalValue(text, "appimage");
    // The names are checked before any of them reaches unlinkat or renameat, so a damaged journal
    // cannot cause an unrelated file to be removed.
    if (appimage != name || !IsSwapFileName(temporary, name, ".tmp") ||
        !IsSwapFileName(backup, name, ".backup")) {
        error = "The update journal next to the AppImage is not valid; nothing was changed.";
        return false;
    }
    RemoveName(folder_fd, temporary);
    if (Exists(folder_fd, name)) {
        RemoveName(folder_fd, backup);
    } else if (Exists(folder_fd, backup)) {
        if (::renameat(folder_fd, backup.c_str(), folder_fd, name.c_str()) != 0) {
            error = "The previous AppImage could not be restored from " + backup + ".";
            return false;
        }
    }
    SyncFolder(folder_fd);
    return true;
}

// Later steps work relative to this descriptor, so they stay in the same folder even if its path
// is renamed meanwhile. A bare file name has an empty parent, hence ".".
int OpenFolder(const fs::path& appimage) {
    fs::path folder = appimage.parent_path();
    if (folder.empty()) folder = ".";
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Writes a copy of in_name's bytes (from in_fd) to a new file out_name, with mode, synced.
bool CopyToNewFile(int in_fd, int folder_fd, const std::string& out_name, mode_t mode) {
    // O_EXCL refuses an existing name, so nothing is overwritten. On failure a partial file may
    // remain, and the caller removes it.
    Descriptor out(::openat(folder_fd, out_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (out.get() < 0) return false;
    if (!CopyDescriptor(in_fd, out.get())) return false;
    // The mode given to openat is cut by the umask; fchmod sets it exactly.
    if (::fchmod(out.get(), mode) != 0) return false;
    return ::fsync(out.get()) == 0;
}

}  // namespace

std::string JournalName(const std::string& name) {
    return "." + name + ".qrv-update.pending";
}

// Checks the ELF magic in bytes 0 to 3 and the type 2 AppImage mark "AI", 0x02 in bytes 8 to 10. A
// file shorter than 11 bytes fails.
bool IsAppImageFile(const fs::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return false;
    unsigned char head[11];
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof head && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' &&
           head[3] == 'F' && head[8] == 'A' && head[9] == 'I' && head[10] == 0x02;
}

fs::path CanonicalOrEmpty(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    return ec ? fs::path() : out;
}

// The AppImage runtime sets APPDIR to its mount point. If it is unset, empty or cannot be
// resolved, the answer is false.
bool InsideRunningMount(const fs::path& path) {
    const char* appdir = std::getenv("APPDIR");
    if (!appdir || !*appdir) return false;
    fs::path mount = CanonicalOrEmpty(appdir);
    return !mount.empty() && PathIsWithin(path, mount);
}

// Relies on APPIMAGE, which the AppImage runtime sets to the path of the file it was started from.
// The output parameter is written only on success.
bool HasOriginalAppImage(fs::path& appimage) {
    const char* value = std::getenv("APPIMAGE");
    if (!value || !*value) return false;
    fs::path given(value);
    if (!given.is_absolute()) return false;
    fs::path canonical = CanonicalOrEmpty(given);
    if (canonical.empty() || !IsRegularFile(canonical) || InsideRunningMount(canonical) ||
        !IsAppImageFile(canonical))
        return false;
    appimage = canonical;
    return true;
}

bool AppImageReplaceable(const fs::path& appimage, std::string& error) {
    // Comparing with the canonical form rejects a path with a symbolic link in any component, so
    // the later rename replaces the real file and not a link to it.
    if (!appimage.is_absolute() || CanonicalOrEmpty(appimage) != appimage ||
        !IsRegularFile(appimage)) {
        error = "The AppImage to update is not a regular file at a resolved path.";
        return false;
    }
    if (InsideRunningMount(appimage)) {
        error = "The AppImage's own read-only mount cannot be updated.";
        return false;
    }
    struct stat file, folder;
    fs::path parent = appimage.parent_path();
    if (::stat(appimage.c_str(), &file) != 0 || ::stat(parent.c_str(), &folder) != 0) {
        error = "The AppImage or its folder cannot be read.";
        return false;
    }
    if (file.st_uid != ::geteuid()) {
        error = "The AppImage belongs to another user, so it is not updated automatically.";
        return false;
    }
    // Renaming and deleting are governed by rights on the folder, not on the file, so the folder
    // must belong to this user and not be writable by everyone.
    if ((folder.st_mode & S_IWOTH) || folder.st_uid != ::geteuid()) {
        error =
            "The AppImage's folder is shared with other users. Move the AppImage to a folder of "
            "your own to update it.";
        return false;
    }
    if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = "The AppImage's folder is not writable, so the AppImage cannot be replaced.";
        return false;
    }
    return true;
}

bool SwapAppImage(const fs::path& downloaded, const fs::path& appimage, AppImageSwap& swap,
                  std::string& error, const SwapObserver& observer) {
    error.clear();
    swap = AppImageSwap{};
    auto step = [&](const char* name) {
        if (observer) observer(name);
    };
    if (!AppImageReplaceable(appimage, error)) return false;
    if (!IsRegularFile(downloaded) || !IsAppImageFile(downloaded)) {
        error = "The downloaded update is not an AppImage.";
        return false;
    }
    if (CanonicalOrEmpty(downloaded) == appimage) {
        error = "The update was downloaded over the installed AppImage.";
        return false;
    }
    std::string name = Utf8Path(appimage.filename());
    Descriptor folder(OpenFolder(appimage));
    struct stat installed;
    if (folder.get() < 0 ||
        ::fstatat(folder.get(), name.c_str(), &installed, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(installed.st_mode)) {
        error = "Cannot open the AppImage's folder.";
        return false;
    }
    std::string journal = JournalName(name);
    Descriptor journal_fd(
        ::openat(folder.get(), journal.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (journal_fd.get() < 0) {
        error = "Cannot write the update journal next to the AppImage.";
        return false;
    }
    if (!LockJournal(folder.get(), journal, journal_fd.get())) {
        error = "Another update of this AppImage is already running.";
        return false;
    }
    step("journal");
    // Must come before the first WriteJournal below, which erases the names of files left by an
    // earlier swap. Up to this point a failure returns without deleting the journal, since another
    // process may be using it.
    if (!RecoverFromJournal(folder.get(), name, journal_fd.get(), error)) return false;

    swap.appimage_path = appimage;
    swap.journal_name = journal;
    swap.folder_fd = folder.release();
    swap.journal_fd = journal_fd.release();

    std::string temporary, backup;
    bool remove_temporary = false, remove_backup = false;
    // Shared exit for failures once swap owns the descriptors. It removes only files whose flag is
    // set, and deletes the journal before closing it, while the lock is still held.
    auto fail = [&](const char* message) {
        if (remove_temporary) RemoveName(swap.folder_fd, temporary);
        if (remove_backup) RemoveName(swap.folder_fd, backup);
        RemoveName(swap.folder_fd, swap.journal_name);
        SyncFolder(swap.folder_fd);
        CloseFd(swap.journal_fd);
        CloseFd(swap.folder_fd);
        error = message;
        return false;
    };

    struct stat source;
    struct statvfs space;
    if (::stat(downloaded.c_str(), &source) != 0 || ::fstatvfs(swap.folder_fd, &space) != 0 ||
        static_cast<uint64_t>(space.f_bavail) * space.f_frsize <
            static_cast<uint64_t>(source.st_size) + kSpareBytes)
        return fail("There is not enough free space next to the AppImage for the update.");

    std::string pid = std::to_string(CurrentProcessId());
    bool named = false;
    // Both names must be free, because the copy and the link each refuse an existing target.
    // Leftovers with the same process id move the search to the next number, up to 99.
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
        std::string base = "." + name + kSwapInfix + pid + "-" + std::to_string(attempt);
        temporary = base + ".tmp";
        backup = base + ".backup";
        named = !Exists(swap.folder_fd, temporary) && !Exists(swap.folder_fd, backup);
    }
    if (!named) return fail("Cannot find a free temporary name next to the installed AppImage.");

    // The names are on disk before either file exists, so a crash at any later step leaves files
    // that recovery can find.
    if (!WriteJournal(swap.journal_fd, JournalText(name, temporary, backup, "copy")))
        return fail("Cannot write the update journal next to the AppImage.");
    {
        remove_temporary = true;
        Descriptor in(::open(downloaded.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Keeps the installed permissions without the special bits and makes sure the owner can
        // execute: 0644 becomes 0744.
        mode_t mode =
            (installed.st_mode & 0777 & ~static_cast<mode_t>(S_ISUID | S_ISGID | S_ISVTX)) |
            S_IXUSR;
        if (in.get() < 0 || !CopyToNewFile(in.get(), swap.folder_fd, temporary, mode))
            return fail("Cannot write the updated AppImage next to the installed one.");
    }
    fs::path temporary_path = appimage.parent_path() / temporary;
    std::string digest_error;
    std::string want = Sha256FileHex(downloaded, digest_error);
    std::string got = Sha256FileHex(temporary_path, digest_error);
    // The copy is read back and compared with the download. The empty checks matter because two
    // failed reads would otherwise compare as equal.
    if (want.empty() || got.empty() || want != got || !IsAppImageFile(temporary_path))
        return fail("The updated AppImage could not be verified.");
    step("copy");

    // Set before the attempt so that a half-written backup is removed too. A hard link needs no
    // copying and keeps the old inode alive after the rename; where linking fails, the bytes are
    // copied instead.
    remove_backup = true;
    if (::linkat(swap.folder_fd, name.c_str(), swap.folder_fd, backup.c_str(), 0) != 0) {
        Descriptor in(::openat(swap.folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.get() < 0 ||
            !CopyToNewFile(in.get(), swap.folder_fd, backup, installed.st_mode & 0777))
            return fail("Cannot back up the installed AppImage.");
    }
    if (!WriteJournal(swap.journal_fd, JournalText(name, temporary, backup, "backup")))
        return fail("Cannot write the update journal next to the AppImage.");
    step("backup");

    // rename replaces the target in one step, so the name leads to either the old or the new
    // program and is never missing in between.
    if (::renameat(swap.folder_fd, temporary.c_str(), swap.folder_fd, name.c_str()) != 0)
        return fail("Cannot replace the installed AppImage.");
    SyncFolder(swap.folder_fd);
    step("rename");
    WriteJournal(swap.journal_fd, JournalText(name, temporary, backup, "replaced"));
    step("replaced");
    // Set last: a non-empty backup_name is what FinishAppImageSwap takes as proof of a completed
    // swap.
    swap.backup_name = backup;
    return true;
}

// Ends a swap by deleting the backup (keep) or renaming it over the new file. Both descriptors are
// closed on every path, which releases the lock, so a second call reports that no update is in
// progress.
bool FinishAppImageSwap(AppImageSwap& swap, bool keep, std::string& error) {
    error.clear();
    if (swap.folder_fd < 0 || swap.backup_name.empty()) {
        CloseFd(swap.journal_fd);
        CloseFd(swap.folder_fd);
        error = "No AppImage update is in progress.";
        return false;
    }
    bool ok = true;
    std::string name = Utf8Path(swap.appimage_path.filename());
    if (keep) {
        RemoveName(swap.folder_fd, swap.backup_name);
    } else if (::renameat(swap.folder_fd, swap.backup_name.c_str(), swap.folder_fd, name.c_str()) !=
               0) {
        error =
            "The previous AppImage could not be restored; it is kept as " + swap.backup_name + ".";
        ok = false;
    }
    SyncFolder(swap.folder_fd);
    if (ok) {
        // The journal goes only after the change to the backup has been synced. In the other
        // order, a crash could leave a backup that no journal names.
        RemoveName(swap.folder_fd, swap.journal_name);
        SyncFolder(swap.folder_fd);
    }
    CloseFd(swap.journal_fd);
    CloseFd(swap.folder_fd);
    return ok;
}

namespace {

// Watches a just-started program: the text of its failure when it ends with a non-zero
// status or a signal within watch_ms, empty when it runs on or ends successfully.
std::string EarlyExitFailure(pid_t pid, int watch_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(watch_ms);
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            // A signal is reported in the shell's manner as 128 plus its number, so signal 11
            // gives 139.
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return "The updated program stopped at once (status " + std::to_string(code) + ").";
        }
        // When waitpid cannot report on the process, there is no evidence of failure and the
        // program counts as started.
        if (r < 0 && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool ApplyAppImageUpdate(const fs::path& downloaded, const fs::path& appimage,
                         const std::vector<std::string>& arguments, std::string& error,
                         int watch_ms) {
    AppImageSwap swap;
    if (!SwapAppImage(downloaded, appimage, swap, error)) return false;
    std::string launch_message;
    pid_t pid = -1;
    bool started =
        LaunchApplication(appimage, arguments, appimage.parent_path(), launch_message, true, &pid);
    // The swap is still open here, so the old file can be put back. If the new program runs
    // RecoverAppImageSwap meanwhile, it finds the journal locked and leaves the files alone. A
    // watch_ms of 0 accepts a successful launch without watching.
    if (started && watch_ms > 0) {
        launch_message = EarlyExitFailure(pid, watch_ms);
        started = launch_message.empty();
    }
    std::string finish_message;
    if (started) {
        FinishAppImageSwap(swap, true, finish_message);
        return true;
    }
    FinishAppImageSwap(swap, false, finish_message);
    error = launch_message;
    if (!finish_message.empty()) error += " " + finish_message;
    return false;
}

bool RecoverAppImageSwap(const fs::path& appimage, std::string& error) {
    error.clear();
    std::string name = Utf8Path(appimage.filename());
    Descriptor folder(OpenFolder(appimage));
    if (folder.get() < 0) return true;
    std::string journal = JournalName(name);
    Descriptor journal_fd(::openat(folder.get(), journal.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    // Opened without O_CREAT: no journal means no interrupted swap, which counts as success.
    if (journal_fd.get() < 0) return errno == ENOENT;
    // A held lock means a swap is in progress, not interrupted, so its files must stay.
    if (!LockJournal(folder.get(), journal, journal_fd.get())) return true;
    if (!RecoverFromJournal(folder.get(), name, journal_fd.get(), error)) return false;
    RemoveName(folder.get(), journal);
    SyncFolder(folder.get());
    return true;
}

// Finds the AppImage through the environment, not the path argument. The result is false whatever
// the recovery did, so a caller can learn of trouble only from error.
bool StartInterruptedInstallRecovery(const fs::path&, std::string& error) {
    error.clear();
    fs::path appimage;
    if (HasOriginalAppImage(appimage)) RecoverAppImageSwap(appimage, error);
    return false;
}

}  // namespace qrv::update
