#include "saves/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mb::save::sys {
namespace fs = std::filesystem;

namespace {

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

SpaceHook& Space() {
    static SpaceHook hook;
    return hook;
}

// Asks the fault hook about one changing call; false (with errno set) when it must fail.
bool Allowed(Op op) {
    auto& hook = Hook();
    if (!hook) return true;
    int err = hook(op);
    if (err == 0) return true;
    errno = err;
    return false;
}

bool Valid(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}
void SetSpaceHook(SpaceHook hook) {
    Space() = std::move(hook);
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool Fd::Close() {
    if (fd_ < 0) return false;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

fs::path AbsolutePath(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    return abs.lexically_normal();
}

Fd OpenFolderAt(int dir, const std::string& name) {
    if (!Valid(name)) {
        errno = EINVAL;
        return Fd();
    }
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd OpenFolder(const fs::path& path) {
    if (path.empty()) {
        errno = ENOENT;
        return Fd();
    }
    fs::path abs = AbsolutePath(path);
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const auto& part : abs.relative_path()) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (!dir.ok()) return Fd();
        dir = OpenFolderAt(dir.get(), name);
    }
    return dir;
}

Fd OpenParent(const fs::path& path, std::string* leaf) {
    fs::path abs = AbsolutePath(path);
    // A trailing separator leaves an empty last element; the name is the one before it.
    if (!abs.has_filename()) abs = abs.parent_path();
    std::string name = abs.filename().string();
    if (!Valid(name)) {
        errno = EINVAL;
        return Fd();
    }
    if (leaf) *leaf = name;
    return OpenFolder(abs.parent_path());
}

bool StatAt(int dir, const std::string& name, struct stat* st) {
    if (!Valid(name)) return false;
    return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

Fd OpenReadAt(int dir, const std::string& name) {
    if (!Valid(name)) {
        errno = EINVAL;
        return Fd();
    }
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

Fd CreateExclusiveAt(int dir, const std::string& name) {
    if (!Valid(name)) {
        errno = EINVAL;
        return Fd();
    }
    if (!Allowed(Op::Create)) return Fd();
    return Fd(::openat(dir, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    // An empty file still passes one point where a test may stop the process.
    do {
        if (!Allowed(Op::Write)) return false;
        if (left == 0) break;
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    } while (left > 0);
    return true;
}

bool Fsync(int fd) {
    if (!Allowed(Op::Fsync)) return false;
    return ::fsync(fd) == 0;
}

bool RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (!Valid(from) || !Valid(to)) {
        errno = EINVAL;
        return false;
    }
    if (!Allowed(Op::Rename)) return false;
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0;
}

bool RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (!Valid(from) || !Valid(to)) {
        errno = EINVAL;
        return false;
    }
    if (!Allowed(Op::Rename)) return false;
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system without the flag: test the name first, then rename.
    struct stat st {};
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0;
}

bool ExchangeAt(int a_dir, const std::string& a, int b_dir, const std::string& b) {
    if (!Valid(a) || !Valid(b)) {
        errno = EINVAL;
        return false;
    }
    if (!Allowed(Op::Exchange)) return false;
    return ::renameat2(a_dir, a.c_str(), b_dir, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool UnlinkAt(int dir, const std::string& name) {
    if (!Valid(name)) return false;
    if (!Allowed(Op::Unlink)) return false;
    return ::unlinkat(dir, name.c_str(), 0) == 0;
}

bool RmdirAt(int dir, const std::string& name) {
    if (!Valid(name)) return false;
    if (!Allowed(Op::Rmdir)) return false;
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

bool MkdirAt(int dir, const std::string& name) {
    if (!Valid(name)) return false;
    if (!Allowed(Op::Mkdir)) return false;
    return ::mkdirat(dir, name.c_str(), 0777) == 0;
}

bool ListFolder(int dir, std::vector<std::string>& names) {
    int copy = ::dup(dir);
    if (copy < 0) return false;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return false;
    }
    ::rewinddir(d);
    bool ok = true;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    ::closedir(d);
    return ok;
}

std::optional<std::uint64_t> AvailableBytes(const fs::path& folder) {
    if (auto& hook = Space()) return hook(folder);
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

}  // namespace mb::save::sys
