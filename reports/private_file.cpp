/*
 * Replaces a file as a whole: the bytes go to a sibling with ".new" added to its name, are flushed
 * to disk, and only then take the final name by rename. A failed write removes the sibling and
 * leaves the old file as it was.
 */
#include "reports/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace mb {
namespace fs = std::filesystem;
namespace {

// Creates the missing folders of the path with mode 0700; existing ones stay as they are.
void MakePrivateFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    fs::path at = folder;
    std::error_code ec;
    while (!at.empty() && !fs::exists(at, ec)) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    // The list runs from the innermost folder outwards, so it is walked backwards: for /a/b/c with
    // only /a present, b is made before c.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(it->c_str(), 0700);
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WritePrivateFile(const fs::path& file, std::string_view bytes) {
    fs::path folder = file.parent_path();
    if (!folder.empty()) MakePrivateFolders(folder);
    fs::path temporary = file;
    temporary += ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open counts only for a new file, so fchmod also narrows a leftover ".new"
    // before bytes go in.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last; its failure does not change the result.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace mb
