// The single-session game lock (a POSIX record lock held until the process ends) and a
// general exclusive lock file held for the life of an object.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace mb {

std::filesystem::path GameLockPath();
// 0 acquired, 1 held (by another process, or already by this one), 2 error (see message).
int AcquireGameLock(std::string* message = nullptr);
// True when some process, this one included, holds the game lock.
bool GameRunning();

class FileLock {
   public:
    // The callback runs between opening and locking the file on every attempt.
    FileLock(const std::filesystem::path& path, std::function<void()> callback = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int state = 2;  // 0 held, 1 busy, 2 error

   private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace mb
