/*
 * Reads and writes a slot's files as whole byte blocks, and measures the space they take and the
 * space that is free. Path-based calls open the parent folder and pass its handle with the leaf
 * name to the functions ending in At, which do the work. Reading a slot is all or nothing: one
 * unsuitable entry fails the whole slot. Writing syncs the data, and CopyChecked also reads it
 * back and syncs the folder.
 */
#include "saves/slot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "saves/folders.h"
#include "saves/sys.h"
#include "saves/tokens.h"

namespace mb::save {
namespace fs = std::filesystem;

bool IsLink(const fs::path& path) {
    struct stat st {};
    // An empty path or one that cannot be examined counts as not a link.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    return S_ISLNK(st.st_mode);
}

// Succeeds with the complete file or fails; a size above limit is refused before the buffer is
// allocated. A file of exactly limit bytes is accepted.
bool ReadFileBytesAt(int dir, const std::string& name, Bytes& bytes, std::uint64_t limit) {
    bytes.clear();
    struct stat st {};
    if (!sys::StatAt(dir, name, &st) || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::uint64_t>(st.st_size) > limit) return false;
    sys::Fd fd = sys::OpenReadAt(dir, name);
    if (!fd.ok()) return false;
    struct stat fst {};
    // The name could point to another file between StatAt and the open. Comparing inode and device
    // proves that the opened file is the one examined.
    if (::fstat(fd.get(), &fst) != 0 || !S_ISREG(fst.st_mode) || fst.st_ino != st.st_ino ||
        fst.st_dev != st.st_dev || static_cast<std::uint64_t>(fst.st_size) > limit)
        return false;
    std::size_t size = static_cast<std::size_t>(fst.st_size);
    bytes.resize(size);
    std::size_t got = 0;
    // read may return less than asked, so it is repeated until the size is reached. A result of 0
    // before that means the file became shorter, and the read fails below.
    while (got < size) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != size) {
        bytes.clear();
        return false;
    }
    // The file must end where its size said: one that grew while being read is refused.
    char extra;
    ssize_t n;
    do {
        n = ::read(fd.get(), &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 0) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadFileBytes(const fs::path& path, Bytes& bytes, std::uint64_t limit) {
    bytes.clear();
    std::string leaf;
    sys::Fd dir = sys::OpenParent(path, &leaf);
    if (!dir.ok()) return false;
    return ReadFileBytesAt(dir.get(), leaf, bytes, limit);
}

std::optional<std::vector<SlotFile>> ReadSlot(const fs::path& folder, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<std::vector<SlotFile>> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    sys::Fd dir = sys::OpenFolder(folder);
    if (!dir.ok()) {
        // Saved at once, because the lstat below can overwrite errno.
        int err = errno;
        struct stat st {};
        // Tells a folder that exists but cannot be opened from a path that is missing, a link or
        // not a folder, so that the message fits.
        bool is_folder = err != ELOOP && err != ENOTDIR && err != ENOENT && !folder.empty() &&
                         ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return fail(is_folder ? "could not list the save slot" : "the save slot is not a folder");
    }
    std::vector<std::string> names;
    if (!sys::ListFolder(dir.get(), names)) return fail("could not list the save slot");
    std::vector<SlotFile> files;
    for (const auto& name : names) {
        struct stat st {};
        bool regular = sys::StatAt(dir.get(), name, &st) && S_ISREG(st.st_mode);
        // The size test comes before the file is added, so a slot of exactly kMaxSlotFiles files
        // passes and the next one fails.
        if (!regular || !PlainToken(name) || files.size() >= kMaxSlotFiles)
            return fail("the save slot holds something that is not a save file: " + name);
        SlotFile file{name, {}};
        if (!ReadFileBytesAt(dir.get(), name, file.bytes, kMaxSlotFileBytes))
            return fail("could not read " + name);
        files.push_back(std::move(file));
    }
    // Folder listings come in no fixed order; sorting by name makes the result the same for the
    // same contents.
    std::sort(files.begin(), files.end(),
              [](const SlotFile& a, const SlotFile& b) { return a.name < b.name; });
    return files;
}

std::optional<std::vector<SlotFile>> ReadSlotFiles(const fs::path& folder, std::string* error) {
    return ReadSlot(folder, error);
}

std::vector<std::string> NamesOf(const std::vector<SlotFile>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& f : files) names.push_back(f.name);
    return names;
}

bool WriteBytesAt(int dir, const std::string& name, const Bytes& bytes) {
    sys::Fd fd = sys::CreateExclusiveAt(dir, name);
    if (!fd.ok()) return false;
    // Sync runs after a complete write, while Close runs in either case. A failed close counts as
    // a failed write because some file systems report write errors there.
    bool ok = sys::WriteAll(fd.get(), bytes.data(), bytes.size());
    ok = ok && sys::Fsync(fd.get());
    bool closed = fd.Close();
    return ok && closed;
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::string leaf;
    sys::Fd dir = sys::OpenParent(path, &leaf);
    if (!dir.ok()) return false;
    return WriteBytesAt(dir.get(), leaf, bytes);
}

bool WriteText(const fs::path& path, const std::string& text) {
    return WriteBytes(path, Bytes(text.begin(), text.end()));
}

// Stops at the first failure and leaves the files written so far; ReplaceSlotFiles removes them
// with its staging folder.
bool CopyChecked(const std::vector<SlotFile>& files, const fs::path& folder) {
    sys::Fd dir = sys::OpenFolder(folder);
    if (!dir.ok()) return false;
    for (const auto& file : files) {
        if (!WriteBytesAt(dir.get(), file.name, file.bytes)) return false;
        Bytes back;
        if (!ReadFileBytesAt(dir.get(), file.name, back, kMaxSlotFileBytes)) return false;
        if (back != file.bytes) return false;
    }
    // The new names must be on the disk before anything relies on this copy.
    return sys::Fsync(dir.get());
}

bool HasRoomFor(const fs::path& path, std::uint64_t needed) {
    fs::path p = sys::AbsolutePath(path);
    std::error_code ec;
    // The target folder may not exist yet, so the search climbs to the nearest existing one, whose
    // file system is asked. The root is its own parent, which ends the loop.
    while (!p.empty() && !fs::is_directory(p, ec)) {
        fs::path parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    auto available = sys::AvailableBytes(p);
    if (!available) return false;
    // The first test keeps the unsigned subtraction from wrapping: with 5 bytes available and 8
    // needed, 5 - 8 would become a huge number and seem to be enough.
    return *available >= needed && *available - needed >= kReserveBytes;
}

// Adds up the regular files directly in the folder, without going into subfolders. A folder that
// cannot be listed counts as 0.
std::uint64_t SlotBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        auto kind = it->symlink_status(e2).type();
        // A link is judged by its target, matching file_size, which follows links too.
        if (e2 || kind == fs::file_type::symlink || kind == fs::file_type::unknown)
            kind = it->status(e2).type();
        if (e2 || kind != fs::file_type::regular) continue;
        auto size = fs::file_size(it->path(), e2);
        if (!e2) total += size;
    }
    return total;
}

}  // namespace mb::save
