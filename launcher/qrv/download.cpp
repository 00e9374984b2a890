// Downloads to a file: a lock beside the destination, a uniquely named part file that replaces
// the destination only when the body is complete and checked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/http_internal.h"

namespace qrv {

namespace {

// Keeps part names distinct between downloads of this process; the process id in the name
// separates processes.
std::atomic<uint32_t> g_part_sequence{0};

// Holds the lock file until DownloadFile returns, whichever way it leaves.
struct DestinationLock {
    std::string path;
    int fd = -1;
    ~DestinationLock() {
        if (fd >= 0) {
            // The name goes while the lock is still held. A waiter that already opened this file
            // then finds, after locking it, that the path no longer leads to it, and tries again.
            unlink(path.c_str());
            close(fd);
        }
    }
};

// Records the failure in the report and the log, then hands back the user's message so that
// callers can return it directly. The stage appears in the log alone.
std::string LocalFailure(const HttpOptions& o, HttpReport& report, const char* stage, int64_t error,
                         const char* reason, const std::string& message) {
    report.reason = reason;
    report.error = error;
    if (o.log)
        o.log("download " + (o.log_name.empty() ? std::string("request") : o.log_name) +
              ": failed stage=" + stage + " error=" + std::to_string(error) + " reason=" + reason);
    return message;
}

// Returns 0 or a nonzero error. A busy destination gets ten attempts with 50 ms between them, so
// at most 450 ms of waiting; other errors return at once.
int Publish(const std::string& part, const std::string& destination) {
    for (int attempt = 1;; ++attempt) {
        errno = 0;
        if (MoveFileOver(part, destination)) return 0;
        const int error = errno;
        if (error != EBUSY || attempt >= 10) return error ? error : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::string DownloadFile(Task& task, const std::string& url, const std::string& destination,
                         const HttpOptions& options) {
    HttpOptions o = options;
    HttpReport local;
    HttpReport& report = options.report ? *options.report : local;
    o.report = &report;
    http::ResetReport(report);
    if (!http::OptionsValid(o)) {
        report.reason = "policy";
        return "The download limits are not valid.";
    }
    const std::string write_failure = "Cannot write " + destination + ".";
    const size_t slash = destination.rfind('/');
    const std::string name =
        slash == std::string::npos ? destination : destination.substr(slash + 1);
    // A symbolic link is refused because the final rename would replace the link itself, not the
    // file it points to. A destination that does not exist yet passes.
    struct stat st {};
    if (name.empty() || name == "." || name == ".." ||
        (lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
        return LocalFailure(o, report, "destination", 0, "file", write_failure);

    DestinationLock lock;
    lock.path = destination + ".download-lock";
    // Starting from EAGAIN makes eight rounds lost to vanishing lock files count as "busy".
    int lock_error = EAGAIN;
    for (int i = 0; i < 8; ++i) {
        const int fd = open(lock.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lock_error = errno;
            break;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            lock_error = errno;
            close(fd);
            break;
        }
        struct stat held {
        }, named{};
        // Between open and flock the previous holder may have unlinked the file, which would leave
        // this lock on an inode nobody else can find. Matching device and inode numbers prove that
        // the path still names the locked file.
        if (fstat(fd, &held) == 0 && lstat(lock.path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lock.fd = fd;
            break;
        }
        close(fd);
    }
    if (lock.fd < 0) {
        if (lock_error == EAGAIN)
            return LocalFailure(o, report, "lock", EAGAIN, "busy",
                                "Another download is already writing this file.");
        return LocalFailure(o, report, "lock", lock_error, "file", write_failure);
    }

    std::string part;
    std::FILE* file = nullptr;
    for (int i = 0; i < 100 && !file; ++i) {
        part = destination + "." + std::to_string(getpid()) + "-" +
               std::to_string(g_part_sequence.fetch_add(1)) + ".part";
        errno = 0;
        // The "x" mode refuses an existing file, so a leftover part is not overwritten; EEXIST
        // moves on to the next number and other errors end the loop. The part sits beside the
        // destination, for example game.zip.4121-0.part, which lets the rename stay within one
        // folder.
        file = OpenFile(part, "wbx");
        if (!file && errno != EEXIST) break;
    }
    if (!file) return LocalFailure(o, report, "create", errno, "file", write_failure);

    int write_error = 0;
    const std::string error = http::Transfer(
        url,
        [&](const char* data, size_t size) {
            if (std::fwrite(data, 1, size, file) == size) return true;
            write_error = errno ? errno : EIO;
            return false;
        },
        [&] {
            // Flushing comes first, or bytes still in the stdio buffer could land in the file
            // after it was emptied.
            if (std::fflush(file) != 0 || ftruncate(fileno(file), 0) != 0) return false;
            std::rewind(file);
            return true;
        },
        &task, o, nullptr);
    // Closing writes out the last buffered bytes, so a full disk may show up here for the first
    // time.
    const bool closed = std::fclose(file) == 0;
    const int close_error = errno;
    std::string result;
    // A write error is tested before the transfer's own error because the sink's refusal surfaces
    // there only as a general message.
    if (write_error)
        result = LocalFailure(o, report, "write", write_error, "file", write_failure);
    else if (!error.empty())
        result = error;
    else if (!closed)
        result = LocalFailure(o, report, "write", close_error, "file", write_failure);
    else if (task.cancelled()) {
        report.cancelled = true;
        result = LocalFailure(o, report, "verify", 0, "cancelled", "Cancelled.");
    } else if (o.verify) {
        const std::string refusal = o.verify(part);
        if (!refusal.empty()) result = LocalFailure(o, report, "verify", 0, "integrity", refusal);
    }
    if (!result.empty()) {
        RemoveFile(part);
        return result;
    }
    // The destination lock is still held during the rename and is released when the function
    // returns.
    if (const int e = Publish(part, destination)) {
        RemoveFile(part);
        return LocalFailure(o, report, "replace", e, "file", write_failure);
    }
    return {};
}

}  // namespace qrv
