/*
 * Expands a game ZIP into a private temporary folder and ties that folder's life to the media
 * object handed back. ExpandGameZip reads the archive into memory, has ZipArchive check it, asks
 * TemporaryMedia for a folder, then decodes and writes one entry at a time. Report passes progress
 * on and turns the caller's cancel test into a flag in the result, on which the loops stop. The
 * folder belongs to a Workspace held through shared pointers, so an early return also lets go of
 * the files written so far.
 */
#include "install/media/temporary_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/media/zip_archive.h"

namespace mb {

namespace fs = std::filesystem;

namespace media {

namespace {

constexpr uint64_t kSlice = 1048576;
constexpr uint64_t kMaxZip = 1073741824;

// Owns one private folder; removing it is the last owner's job.
struct Workspace {
    fs::path temp_dir;
    fs::path folder;

    ~Workspace() {
        // Stays empty until mkdir has succeeded, so a failed creation removes nothing.
        if (folder.empty()) return;
        // The removal is recursive, so the path is tested again at this moment; if a test fails,
        // the folder is left behind.
        if (folder.parent_path() != temp_dir) return;
        if (HasLinkComponent(folder)) return;
        if (!IsSafeRemovalTarget(folder, temp_dir)) return;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

}  // namespace

std::shared_ptr<ImportMedia> TemporaryMedia(const fs::path& source, DiscoveryResult& result) {
    // Set first so that each early return below carries it; success clears it.
    result.message = "Cannot create a private temporary folder for import.";
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty() || !temp.has_root_directory()) return {};
    auto workspace = std::make_shared<Workspace>();
    // The folder is built on the resolved path, so a link in the system's temporary path does not
    // trip the link checks below.
    workspace->temp_dir = fs::canonical(temp, ec);
    if (ec || workspace->temp_dir == workspace->temp_dir.root_path()) return {};
    std::random_device random("default");
    uint32_t a = random(), b = random();
    fs::path folder =
        workspace->temp_dir / ("mirebrook-import-" + std::to_string(a) + "-" + std::to_string(b));
    // mkdir fails when the name exists, so a folder made by someone else is not adopted.
    if (::mkdir(folder.c_str(), 0700) != 0) return {};
    workspace->folder = folder;
    if (HasLinkComponent(folder) || !IsSafeRemovalTarget(folder, workspace->temp_dir)) return {};
    auto media = std::make_shared<ImportMedia>();
    media->source = source;
    // The aliasing constructor yields a pointer to the path that shares ownership of the
    // Workspace, so the last copy to go runs ~Workspace.
    media->folder = std::shared_ptr<const fs::path>(workspace, &workspace->folder);
    result.message.clear();
    return media;
}

bool Report(const DiscoveryOptions& options, DiscoveryResult& result, const fs::path& path,
            uint64_t done, uint64_t total) {
    if (options.progress)
        options.progress(DiscoveryProgress{result.folders_searched, path, done, total});
    // The flag is set here but not reset, so a cancel holds even if the test later returns false.
    if (options.cancelled && options.cancelled()) result.cancelled = true;
    return !result.cancelled;
}

std::FILE* CreateExclusive(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // When fdopen fails, the descriptor still belongs to this function.
    if (!file) ::close(fd);
    return file;
}

}  // namespace media

std::shared_ptr<const ImportMedia> ExpandGameZip(const fs::path& zip,
                                                 const DiscoveryOptions& options,
                                                 DiscoveryResult& result) {
    using media::Report;
    std::error_code ec;
    uint64_t size = fs::file_size(zip, ec);
    if (ec || size > media::kMaxZip) {
        result.message = "Cannot read ZIP or archive exceeds 1 GiB.";
        return {};
    }
    std::vector<uint8_t> bytes;
    if (size > 0) {
        std::ifstream in(zip, std::ios::binary);
        bytes.reserve(size);
        uint64_t done = 0;
        std::vector<char> slice(media::kSlice);
        while (done < size) {
            if (!Report(options, result, zip, done, size)) return {};
            // A file of 2500000 bytes is read as 1048576, 1048576 and 402848.
            uint64_t n = std::min<uint64_t>(media::kSlice, size - done);
            in.read(slice.data(), static_cast<std::streamsize>(n));
            if (!in || static_cast<uint64_t>(in.gcount()) != n) {
                result.message = "Cannot read ZIP file.";
                return {};
            }
            bytes.insert(bytes.end(), slice.data(), slice.data() + n);
            done += n;
        }
    }
    ZipArchive archive;
    // Parsing comes before the folder is made, so a bad archive leaves nothing on disk.
    if (!archive.Parse(std::move(bytes), &result.message)) return {};
    auto made = media::TemporaryMedia(zip, result);
    if (!made) return {};
    std::shared_ptr<const ImportMedia> held = made;
    const fs::path& folder = *made->folder;

    uint64_t total = 0, done = 0;
    for (const ZipEntry& e : archive.entries()) total += e.size;
    std::vector<uint8_t> data;
    for (const ZipEntry& e : archive.entries()) {
        fs::path relative = PathFromUtf8(e.name);
        fs::path target = folder / relative;
        if (!Report(options, result, relative, done, total)) return {};
        // symlink_status does not follow links, so a dangling link counts as existing. Names such
        // as "a" and "a/b" pass Parse as distinct but collide here, and the second is refused.
        bool exists = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
        if (relative.empty() || HasLinkComponent(target) || !IsPathInside(target, folder) ||
            !EnsureDirectory(target.parent_path()) || exists ||
            (ec && ec != std::errc::no_such_file_or_directory)) {
            result.message = "Unsafe or conflicting ZIP path.";
            return {};
        }
        uint64_t before = done;
        // The entry is decoded and its checksum tested before its file is created, so a damaged
        // entry leaves no partial file.
        if (!archive.Read(e, data, &result.message, [&](uint64_t n) {
                return Report(options, result, relative, before + n, total);
            })) {
            // A cancel stops the decoding too; it carries no message of its own.
            if (result.cancelled) result.message.clear();
            return {};
        }
        std::FILE* out = media::CreateExclusive(target);
        bool ok = out != nullptr;
        for (uint64_t at = 0; ok && at < data.size(); at += media::kSlice) {
            if (options.cancelled && options.cancelled()) {
                result.cancelled = true;
                std::fclose(out);
                return {};
            }
            size_t n = static_cast<size_t>(std::min<uint64_t>(media::kSlice, data.size() - at));
            ok = std::fwrite(data.data() + at, 1, n, out) == n;
        }
        // Closing flushes the buffer, so a full disk may show up only here.
        if (out && std::fclose(out) != 0) ok = false;
        if (!ok) {
            result.message = "Cannot write the temporary game files. Check free disk space.";
            return {};
        }
        done += e.size;
    }
    if (!Report(options, result, zip, done, total)) return {};
    return held;
}

}  // namespace mb
