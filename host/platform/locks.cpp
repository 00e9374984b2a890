/*
 * Provides two kinds of lock that tell processes apart by different means. The game lock is a
 * record lock on a file that stays in place, kept through a descriptor stored in g_lock_fd for the
 * rest of the process. FileLock uses flock on a file that it deletes on release, so it must check
 * after locking that the path still names the file it locked.
 */
#include "host/platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "host/platform/layout.h"
#include "host/platform/paths.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

int g_lock_fd = -1;

struct flock WholeFileWriteLock() {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A length of 0 reaches to the end of the file however large it grows, so an empty file can be
    // locked too.
    fl.l_len = 0;
    return fl;
}

void CreateParent(const fs::path& path) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
}

}  // namespace

fs::path GameLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return fs::path(runtime) / "mirebrook-ravudiduze-game.lock";
    return UserDataDir() / "mirebrook-game.lock";
}

int AcquireGameLock(std::string* message) {
    // Must come before the open: closing any descriptor of this file drops all record locks the
    // process has on it.
    if (g_lock_fd >= 0) return 1;
    fs::path path = GameLockPath();
    CreateParent(path);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int err = errno;
        if (message) *message = PathToUtf8(path) + ": " + std::strerror(err);
        return 2;
    }
    struct flock fl = WholeFileWriteLock();
    if (fcntl(fd, F_SETLK, &fl) == 0) {
        g_lock_fd = fd;
        return 0;
    }
    int err = errno;
    close(fd);
    // POSIX allows either code for a lock held elsewhere.
    if (err == EAGAIN || err == EACCES) return 1;
    if (message) *message = PathToUtf8(path) + ": " + std::strerror(err);
    return 2;
}

bool GameRunning() {
    // A process's own lock doesn't show up in F_GETLK, and the close below would release it.
    if (g_lock_fd >= 0) return true;
    int fd = open(GameLockPath().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl = WholeFileWriteLock();
    // The call overwrites fl with a conflicting lock, or sets its type to F_UNLCK when there is
    // none.
    int rc = fcntl(fd, F_GETLK, &fl);
    close(fd);
    return rc == 0 && fl.l_type != F_UNLCK;
}

FileLock::FileLock(const fs::path& path, std::function<void()> callback) : path_(path) {
    CreateParent(path_);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        if (callback) callback();
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            if (err == EWOULDBLOCK) state = 1;
            return;
        }
        // Matching device and inode prove that the locked file is still the one others will open.
        struct stat by_path, by_fd;
        if (stat(path_.c_str(), &by_path) == 0 && fstat(fd, &by_fd) == 0 &&
            by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino) {
            fd_ = fd;
            state = 0;
            return;
        }
        // The file at the path was removed or replaced between the open and the lock.
        close(fd);
        state = 1;
    }
}

FileLock::~FileLock() {
    if (state != 0) return;
    // Unlinks while still holding the lock; after the close, another process could already own the
    // file at this path.
    unlink(path_.c_str());
    close(fd_);
}

}  // namespace mb
