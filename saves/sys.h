// Thin layer over the POSIX calls through which the save module touches the disk.
//
// Every path is opened by walking its components from the file-system root with O_NOFOLLOW,
// so a symbolic link anywhere on the way is refused rather than followed. Every call that
// changes the disk first asks an optional fault hook, which lets tests stop the process at
// any write, sync, rename or removal, or make that one call fail with an error number.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mb::save::sys {

enum class Op { Create, Write, Fsync, Rename, Exchange, Unlink, Rmdir, Mkdir };

// Called before every changing call; a non-zero answer makes that call fail with that errno.
using FaultHook = std::function<int(Op)>;
void SetFaultHook(FaultHook hook);

// Replaces the free-space query (bytes available to an unprivileged user) for tests.
using SpaceHook = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
void SetSpaceHook(SpaceHook hook);

class Fd {
   public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes the descriptor and answers whether the close succeeded.
    bool Close();

   private:
    int fd_ = -1;
};

// Opens a folder without following a link in any component of its path. The descriptor can
// be read (listed) and synced. Invalid on failure.
Fd OpenFolder(const std::filesystem::path& path);
// Opens the folder holding the path's last component the same way; *leaf gets that component.
// Fails for a path without a last component (the root, an empty path).
Fd OpenParent(const std::filesystem::path& path, std::string* leaf);

// Status of one entry of a folder, never following a link. False when it cannot be read.
bool StatAt(int dir, const std::string& name, struct stat* st);
// Opens an entry of a folder for reading; refuses links.
Fd OpenReadAt(int dir, const std::string& name);
// Opens a sub-folder of a folder for listing and syncing; refuses links.
Fd OpenFolderAt(int dir, const std::string& name);
// Creates a new file for writing; fails when anything exists under that name.
Fd CreateExclusiveAt(int dir, const std::string& name);

bool WriteAll(int fd, const void* data, std::size_t size);
bool Fsync(int fd);
bool RenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
// Renames without replacing: false with errno EEXIST when the new name is taken.
bool RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
// Swaps two entries in one step; false with errno EINVAL where the file system cannot.
bool ExchangeAt(int a_dir, const std::string& a, int b_dir, const std::string& b);
bool UnlinkAt(int dir, const std::string& name);
bool RmdirAt(int dir, const std::string& name);
// Creates a folder; false when it exists already or cannot be made.
bool MkdirAt(int dir, const std::string& name);

// Names of the entries of an open folder, without "." and ".."; false when listing fails.
bool ListFolder(int dir, std::vector<std::string>& names);

// Bytes available to an unprivileged user on the file system holding an existing folder.
std::optional<std::uint64_t> AvailableBytes(const std::filesystem::path& folder);

// The lexically normal absolute form, relative paths taken from the current folder.
std::filesystem::path AbsolutePath(const std::filesystem::path& path);

}  // namespace mb::save::sys
