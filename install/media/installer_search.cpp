/*
 * Picks Inno Setup installers out of a list of files or a disc image and unpacks their game files
 * into a temporary folder. Both searches pass their candidates through one helper, pairing each
 * with a slice opener tied to the place it came from. Expansion then goes installer by installer:
 * it creates the targets as empty files, lets the extraction push decoded pieces through a writer,
 * and compares the byte counts at the end. The running byte count is shared by reference, so
 * progress continues from one installer to the next.
 */
#include "install/media/installer_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/media/temporary_media.h"
#include "install/versions/resolve_no_case.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxInstallers = 16;
constexpr uint64_t kMaxTotal = 8589934592ull;
const char kWriteFailed[] = "Cannot write the temporary game files. Check free disk space.";

void AddInstaller(std::vector<InnoInstaller>& installers, const std::string& name,
                  std::unique_ptr<ByteSource> source, InnoSliceOpener slices, std::string& error) {
    // A source that could not be opened, or one past the limit, is passed over without setting an
    // error.
    if (!source || installers.size() >= kMaxInstallers) return;
    size_t slash = name.rfind('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string local;
    auto setup = InnoSetup::Open(std::move(source), file, std::move(slices), local);
    if (setup) {
        installers.push_back({name, std::move(setup)});
    } else if (!local.empty() && error.empty()) {
        // An empty local message means the file is no Inno Setup installer, which is not worth
        // reporting. A later refusal does not replace an earlier one.
        error = name + ": " + local;
    }
}

}  // namespace

namespace media {

bool IsExecutableName(const std::string& name) {
    return name.size() >= 5 && AsciiLower(name.substr(name.size() - 4)) == ".exe";
}

InnoSliceOpener FolderSliceOpener(const fs::path& folder) {
    return [folder](const std::string& name) -> std::unique_ptr<ByteSource> {
        fs::path resolved = ResolveNoCase(folder, name);
        std::error_code ec;
        // Comparing the parent refuses a slice name that carries folders of its own, such as
        // "sub/x.bin" or "../x.bin".
        if (resolved.parent_path() != folder || HasLinkComponent(resolved) ||
            !fs::is_regular_file(resolved, ec))
            return {};
        return OpenFileSource(resolved);
    };
}

InnoSliceOpener DiscSliceOpener(std::shared_ptr<const DiscImage> image, const std::string& prefix) {
    // The captured pointer keeps the image alive for as long as the opener exists, even after the
    // search has returned.
    return [image, prefix](const std::string& name) -> std::unique_ptr<ByteSource> {
        const DiscEntry* entry = image->Find(AsciiUpper(prefix + name));
        if (!entry) return {};
        return OpenDiscSource(image, *entry);
    };
}

}  // namespace media

std::vector<InnoInstaller> FindInstallers(const std::vector<fs::path>& paths, std::string& error) {
    std::vector<InnoInstaller> installers;
    for (const fs::path& path : paths) {
        std::string name = PathToUtf8(path.filename());
        if (!media::IsExecutableName(name) || HasLinkComponent(path)) continue;
        AddInstaller(installers, name, OpenFileSource(path),
                     media::FolderSliceOpener(path.parent_path()), error);
    }
    return installers;
}

std::vector<InnoInstaller> FindInstallers(const std::shared_ptr<const DiscImage>& image,
                                          std::string& error) {
    std::vector<InnoInstaller> installers;
    if (!image) return installers;
    for (const DiscEntry& entry : image->entries) {
        if (!media::IsExecutableName(entry.path)) continue;
        size_t slash = entry.path.rfind('/');
        // The prefix keeps its slash so that a slice name can be appended directly:
        // "DIR/SETUP.EXE" gives "DIR/", and a file at the root gives "".
        std::string prefix = slash == std::string::npos ? "" : entry.path.substr(0, slash + 1);
        AddInstaller(installers, entry.path, OpenDiscSource(image, entry),
                     media::DiscSliceOpener(image, prefix), error);
    }
    return installers;
}

namespace {

// Writes extracted pieces in place, keeping one output file open at a time.
class PieceWriter {
   public:
    PieceWriter(const DiscoveryOptions& options, DiscoveryResult& result, uint64_t& done,
                uint64_t total)
        : options_(options), result_(result), done_(done), total_(total) {}
    ~PieceWriter() { Close(); }

    // Both maps are keyed by the address of an element in the installer's file list, so that list
    // must not change or move while the writer is in use.
    std::map<const InnoFile*, fs::path> targets;
    std::map<const InnoFile*, uint64_t> written;
    bool write_failed = false;

    bool Write(const InnoFile& file, uint64_t offset, const uint8_t* bytes, uint64_t length) {
        // Subtracting after the first test avoids the overflow that offset + length could produce.
        // This refusal leaves write_failed unset, because the disk is not at fault.
        if (offset > file.size || length > file.size - offset) return false;
        if (&file != current_) {
            if (!Close()) return false;
            current_ = &file;
            // The file already exists, so there is no O_CREAT, and without O_TRUNC a return to an
            // earlier file keeps the pieces written before. O_NOFOLLOW makes the open fail if the
            // last component has become a link.
            fd_ = ::open(targets[&file].c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        }
        while (length > 0) {
            // pwrite may store fewer bytes than asked, hence the loop. A failed open is treated
            // like a failed write, and a result of 0 also stops, since retrying it could loop
            // forever.
            ssize_t n = fd_ < 0 ? -1 : ::pwrite(fd_, bytes, length, static_cast<off_t>(offset));
            if (n <= 0) {
                write_failed = true;
                return false;
            }
            bytes += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
            written[&file] += static_cast<uint64_t>(n);
            done_ += static_cast<uint64_t>(n);
        }
        return media::Report(options_, result_, PathFromUtf8(file.path), done_, total_);
    }

    bool Close() {
        bool ok = true;
        // A delayed write error may show up only at close, so it counts as a write failure. The
        // descriptor is forgotten either way, which keeps the destructor from closing it twice.
        if (fd_ >= 0 && ::close(fd_) != 0) {
            write_failed = true;
            ok = false;
        }
        fd_ = -1;
        current_ = nullptr;
        return ok;
    }

   private:
    const DiscoveryOptions& options_;
    DiscoveryResult& result_;
    uint64_t& done_;
    uint64_t total_;
    const InnoFile* current_ = nullptr;
    int fd_ = -1;
};

}  // namespace

std::shared_ptr<const ImportMedia> ExpandInstallers(const fs::path& chosen,
                                                    const std::vector<InnoInstaller>& installers,
                                                    const DiscoveryOptions& options,
                                                    DiscoveryResult& result) {
    uint64_t total = 0;
    for (const InnoInstaller& i : installers) {
        uint64_t size = i.setup->total_size();
        // The sum sticks at UINT64_MAX instead of wrapping round to a small number that would pass
        // the size limit below.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    if (total > kMaxTotal) {
        result.message = "The installer's game files are too large to unpack.";
        return {};
    }
    auto made = media::TemporaryMedia(chosen, result);
    if (!made) return {};
    std::shared_ptr<const ImportMedia> media_held = made;
    const fs::path& root = *made->folder;
    uint64_t done = 0;
    std::set<std::string> taken;

    for (const InnoInstaller& installer : installers) {
        std::string folder_name = installer.name;
        std::replace(folder_name.begin(), folder_name.end(), '/', '-');
        // "A/SETUP.EXE" has become "A-SETUP.EXE" by now. If that name is unsafe or taken, ignoring
        // case, the fallback counts the names so far: with one taken it is "installer-2". Names
        // found by the searches end in ".exe", so they cannot equal a fallback.
        if (!SafeMediaName(folder_name) || taken.count(media::AsciiLower(folder_name)))
            folder_name = "installer-" + std::to_string(taken.size() + 1);
        taken.insert(media::AsciiLower(folder_name));
        fs::path folder = root / folder_name;

        PieceWriter writer(options, result, done, total);
        std::map<std::string, std::string> folder_case;
        for (const InnoFile& file : installer.setup->files) {
            std::string relative, folder_part;
            size_t start = 0;
            for (;;) {
                size_t slash = file.path.find('/', start);
                if (slash == std::string::npos) break;
                folder_part +=
                    (folder_part.empty() ? "" : "/") + file.path.substr(start, slash - start);
                // The first spelling of a folder wins, at each level. After "Data/Sub/a", the path
                // "DATA/sub/b" becomes "Data/Sub/b"; otherwise a case-sensitive file system would
                // split one folder into several.
                auto [it, fresh] = folder_case.emplace(media::AsciiLower(folder_part), folder_part);
                folder_part = it->second;
                start = slash + 1;
            }
            relative = folder_part.empty() ? file.path.substr(start)
                                           : folder_part + "/" + file.path.substr(start);
            fs::path target = folder / PathFromUtf8(relative);
            std::error_code ec;
            fs::file_status st = fs::symlink_status(target, ec);
            bool unknown = ec && ec != std::errc::no_such_file_or_directory;
            // The link and containment tests come before EnsureDirectory, so nothing is created
            // for a path that fails them. The target must not exist yet, which also refuses a
            // second entry with the same path.
            if (HasLinkComponent(target) || !IsPathInside(target, root) ||
                !EnsureDirectory(target.parent_path()) || unknown ||
                st.type() != fs::file_type::not_found) {
                result.message = "Unsafe or conflicting path in the installer: " + file.path;
                return {};
            }
            // Creating the files before extraction finds path conflicts before any data is
            // decoded, and gives files of size 0 their place on disk although no piece need ever
            // arrive for them.
            std::FILE* created = media::CreateExclusive(target);
            if (!created || std::fclose(created) != 0) {
                result.message = kWriteFailed;
                return {};
            }
            writer.targets[&file] = target;
        }
        std::string error;
        bool extracted = installer.setup->Extract(
            [&](const InnoFile& f, uint64_t offset, const uint8_t* bytes, uint64_t n) {
                return writer.Write(f, offset, bytes, n);
            },
            error, [&] { return !media::Report(options, result, chosen, done, total); });
        // The last file is still open here; closing it may set write_failed, so this has to come
        // before the checks below.
        writer.Close();
        // A cancel stops the extraction just as a refused write does, so it is tested first;
        // otherwise it would be reported as a disk error.
        if (result.cancelled) {
            result.message.clear();
            return {};
        }
        if (extracted && !writer.write_failed) {
            // Success from the extraction is not enough: each file must have received its full
            // size. A file of size 0 passes, because looking it up in the map yields 0.
            for (const InnoFile& file : installer.setup->files)
                if (writer.written[&file] != file.size) {
                    result.message = installer.name + ": the installer's data is damaged.";
                    return {};
                }
        } else if (!extracted && !writer.write_failed && !error.empty()) {
            result.message = installer.name + ": " + error;
            return {};
        } else {
            // Reached after a write failure, or when the extraction stopped without giving a
            // reason.
            result.message = kWriteFailed;
            return {};
        }
    }
    if (!media::Report(options, result, chosen, done, total)) return {};
    result.message.clear();
    return media_held;
}

}  // namespace mb
