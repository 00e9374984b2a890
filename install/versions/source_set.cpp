/*
 * Lookups turn a game-relative name into a SourceFile, a small record saying where the bytes lie:
 * a path, an entry in a disc image, or a buffer in memory, with an offset for a skipped header.
 * Find adds the CD-only names on top of FindStored, which tries real files, then the image, then
 * the patch. Visit, Read and Sha256 later fetch the bytes from whichever place the record names.
 * Names are matched in folded form, ignoring case and slash direction.
 */
#include "install/versions/source_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "host/platform/paths.h"
#include "install/media/installer_config.h"
#include "install/media/path_rules.h"
#include "install/versions/resolve_no_case.h"
#include "install/versions/sha256.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 65536;

// Lower-case form with forward slashes, used as the comparison key: "CD/Data/X" becomes
// "cd/data/x".
std::string Normal(const std::string& name) {
    std::string out = media::AsciiLower(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ImageName(const std::string& name) {
    std::string out = media::AsciiUpper(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The prefix must already be lower-case with forward slashes, because only the name is folded.
bool StartsWith(const std::string& name, const std::string& prefix) {
    return Normal(name).compare(0, prefix.size(), prefix) == 0 && name.size() >= prefix.size();
}

// The installer's CONFIG text, shared by every CD-only source that serves CONFIG.
const std::shared_ptr<const std::vector<uint8_t>>& InstallerConfigBytes() {
    static const auto bytes = [] {
        std::string text = InstallerConfig(true);
        return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
    }();
    return bytes;
}

std::string LastComponent(const std::string& name) {
    size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

SourceSet::SourceSet(const InstallRoots& roots) : roots_(roots) {
    if (!roots_.image.empty()) image_ = DiscImage::Open(roots_.image);
    if (!roots_.patch.empty()) patch_ = OfficialPatch::Load(roots_.patch);
}

// An empty path means the name has no usable real file: its root is not set, CD-only mode hides
// the hard disk, or the resolved path has a link in it. "CD/DATA/X" is looked up as "DATA/X" under
// the CD root, other names under the hard-disk root.
fs::path SourceSet::Real(const std::string& name) const {
    fs::path base;
    std::string relative;
    if (StartsWith(name, "cd/")) {
        if (roots_.cd.empty()) return {};
        base = roots_.cd;
        relative = name.substr(3);
    } else {
        if (roots_.cd_only || roots_.hard_disk.empty()) return {};
        base = roots_.hard_disk;
        relative = name;
    }
    fs::path resolved = ResolveNoCase(base, relative);
    if (HasLinkComponent(resolved)) return {};
    return resolved;
}

// A real file wins over the image, and the image over the patch. Once a regular file is there the
// search ends, so if its size cannot be read the result stays not found rather than falling back.
SourceFile SourceSet::FindStored(const std::string& name) const {
    SourceFile file;
    fs::path real = Real(name);
    std::error_code ec;
    if (!real.empty() && fs::is_regular_file(real, ec)) {
        file.path = real;
        uintmax_t size = fs::file_size(real, ec);
        if (!ec) {
            file.size = static_cast<int64_t>(size);
            file.found = true;
        }
        return file;
    }
    if (image_ && StartsWith(name, "cd/")) {
        if (const DiscEntry* entry = image_->Find(name.substr(3))) {
            file.image = image_;
            file.entry = entry;
            file.size = static_cast<int64_t>(entry->size);
            file.found = true;
        }
        return file;
    }
    if (patch_ && StartsWith(name, "patch/")) {
        if (const PatchFile* member = patch_->Find(name)) {
            file.data = member->data;
            file.sha256 = member->sha256;
            file.size = static_cast<int64_t>(member->data->size());
            file.found = true;
        }
    }
    return file;
}

// Presents a stored group file without its header. The first two bytes and the file size let
// GroupHeaderSize work out the header length; a 1000-byte file with a 10-byte header gives offset
// 10 and size 990. Offset and size must change together, since Read checks against size and then
// adds offset.
SourceFile SourceSet::HardDiskGroup(const std::string& name) const {
    SourceFile file = FindStored(name);
    if (!file.found) return {};
    std::vector<uint8_t> head;
    uint64_t header = 0;
    if (!file.Read(0, 2, head) || !GroupHeaderSize(head, file.size, header)) return {};
    file.offset = header;
    file.size -= static_cast<int64_t>(header);
    return file;
}

SourceFile SourceSet::Find(const std::string& name) const {
    if (!roots_.cd_only) return FindStored(name);
    std::string normal = Normal(name);
    if (normal == "config") {
        SourceFile file;
        file.data = InstallerConfigBytes();
        file.size = static_cast<int64_t>(file.data->size());
        file.found = true;
        return file;
    }
    // A name such as "data/group01" is served from "CD/DATA/GROUP01", with the header dropped
    // there.
    if (normal.compare(0, 5, "data/") == 0 && IsGroupFileName(normal.substr(5)))
        return HardDiskGroup("CD/" + ImageName(name));
    return FindStored(name);
}

bool SourceSet::FromImage(const std::string& name) const {
    SourceFile file = Find(name);
    return file.found && file.entry;
}

bool SourceSet::FromPatch(const std::string& name) const {
    // The prefix test matters because the generated CONFIG is held in memory too.
    if (!StartsWith(name, "patch/")) return false;
    SourceFile file = Find(name);
    return file.found && file.data;
}

bool SourceSet::Exists(const std::string& name) const {
    fs::path real = Real(name);
    std::error_code ec;
    if (!real.empty() && fs::symlink_status(real, ec).type() != fs::file_type::not_found && !ec)
        return true;
    if (Find(name).found) return true;
    std::string normal = Normal(name);
    if (roots_.cd_only && normal == "data") {
        std::vector<SourceEntry> listed;
        return List("DATA", listed) && !listed.empty();
    }
    if (image_ && StartsWith(name, "cd/")) {
        // The image is searched by entry paths, so a folder exists when some entry lies below it.
        // The closing slash keeps "DATA2/X" from counting as part of "DATA".
        std::string prefix = ImageName(name.substr(3)) + "/";
        for (const DiscEntry& e : image_->entries)
            if (e.path.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    if (patch_ && normal == "patch") return !patch_->files.empty();
    return false;
}

// Appends to out without clearing it, and a failure can leave entries already added, so callers
// must ignore out when the result is false. A real folder is preferred to the image.
bool SourceSet::List(const std::string& folder, std::vector<SourceEntry>& out,
                     std::string* error) const {
    if (roots_.cd_only && Normal(folder) == "data") {
        std::vector<SourceEntry> cd;
        if (!List("CD/DATA", cd, error)) return false;
        for (const SourceEntry& e : cd) {
            std::string text = e.name.generic_string();
            size_t cut = text.find_last_of('/');
            std::string parent = cut == std::string::npos ? std::string() : text.substr(0, cut);
            std::string last = LastComponent(text);
            // The listing of CD/DATA can reach into subfolders, but only direct children can be
            // hard-disk groups: "CD/DATA/SUB/X" has the parent "CD/DATA/SUB" and is passed over.
            if (Normal(parent) != "cd/data" || !IsGroupFileName(last)) continue;
            std::string upper = ImageName(last);
            SourceFile group = HardDiskGroup("CD/DATA/" + upper);
            if (!group.found) {
                if (error) *error = "the CD's " + last + " is not a group file";
                return false;
            }
            out.push_back({fs::path("DATA") / upper, std::move(group)});
        }
        return true;
    }
    std::error_code ec;
    fs::path real = Real(folder);
    if (!real.empty() && fs::is_directory(real, ec)) {
        fs::recursive_directory_iterator it(real, ec), end;
        if (ec) {
            if (error) *error = ec.message();
            return false;
        }
        // A failed increment turns the iterator into the end iterator, so the loop can stop with
        // ec set; the test after the loop tells that from a normal end.
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            if (HasLinkComponent(entry.path())) {
                if (error) *error = "Cannot import a linked game file.";
                return false;
            }
            std::error_code type_ec;
            if (!entry.is_regular_file(type_ec)) continue;
            SourceEntry made;
            // The name keeps the caller's spelling of the folder: with "CD/DATA", the file SUB/A
            // below it is named "CD/DATA/SUB/A".
            made.name = PathFromUtf8(folder) / entry.path().lexically_relative(real);
            made.file.path = entry.path();
            uintmax_t size = entry.file_size(type_ec);
            if (type_ec) {
                if (error) *error = type_ec.message();
                return false;
            }
            made.file.size = static_cast<int64_t>(size);
            made.file.found = true;
            out.push_back(std::move(made));
        }
        if (ec) {
            if (error) *error = ec.message();
            return false;
        }
        return true;
    }
    if (image_ && StartsWith(folder, "cd/")) {
        std::string prefix = ImageName(folder.substr(3)) + "/";
        bool any = false;
        for (const DiscEntry& e : image_->entries) {
            if (e.path.compare(0, prefix.size(), prefix) != 0) continue;
            SourceEntry made;
            made.name = PathFromUtf8(folder) / e.path.substr(prefix.size());
            made.file.image = image_;
            // This points into the image's entry list; the image pointer stored beside it keeps
            // that list alive.
            made.file.entry = &e;
            made.file.size = static_cast<int64_t>(e.size);
            made.file.found = true;
            out.push_back(std::move(made));
            any = true;
        }
        if (any) return true;
    }
    if (error) *error = "missing folder: " + folder;
    return false;
}

// Results are cached under the folded name for the life of the set, failures included as an empty
// digest, so a file that changes later keeps its first answer.
std::string SourceSet::Hash(const std::string& name) {
    std::string normal = Normal(name);
    for (const auto& [key, digest] : hashes_)
        if (key == normal) return digest;
    std::string digest;
    SourceFile file = Find(name);
    if (!file.found || !file.Sha256(digest)) digest.clear();
    digest = media::AsciiLower(digest);
    hashes_.emplace_back(normal, digest);
    return digest;
}

bool SourceFile::Visit(const Sink& sink) const {
    if (data) {
        if (data->size() < offset) return false;
        return sink(data->data() + offset, data->size() - offset);
    }
    if (entry) {
        if (!image) return false;
        uint64_t skipped = 0;
        return image->Visit(*entry, [&](const uint8_t* bytes, uint64_t n) {
            if (skipped + n <= offset) {
                skipped += n;
                return true;
            }
            // Offset 10 with blocks of 4 bytes: two blocks are dropped whole (8 bytes), the third
            // starts at 10 - 8 = 2, and later blocks pass in full.
            uint64_t from = offset > skipped ? offset - skipped : 0;
            skipped += n;
            return sink(bytes + from, n - from);
        });
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (offset && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ::close(fd);
        return false;
    }
    std::vector<uint8_t> buffer(kBlock);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!sink(buffer.data(), static_cast<uint64_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool SourceFile::Read(uint64_t at, uint64_t length, std::vector<uint8_t>& out) const {
    out.clear();
    // Comparing length with size - at avoids an overflow in at + length: for size 990 and at 980,
    // a length of 20 is refused because only 10 bytes remain.
    if (!found || size < 0 || at > static_cast<uint64_t>(size) ||
        length > static_cast<uint64_t>(size) - at)
        return false;
    uint64_t position = at + offset;
    if (data) {
        if (data->size() < position + length) return false;
        out.assign(data->begin() + static_cast<std::ptrdiff_t>(position),
                   data->begin() + static_cast<std::ptrdiff_t>(position + length));
        return true;
    }
    if (entry) {
        if (!image) return false;
        uint64_t seen = 0, end = position + length;
        out.reserve(length);
        image->Visit(*entry, [&](const uint8_t* bytes, uint64_t n) {
            // Copies the overlap of this block with the wanted range. For position 10, length 4
            // and blocks of 8, the second block covers 8 to 16, so lo is 10, hi is 14 and its
            // bytes 2 to 5 are taken.
            uint64_t lo = std::max(seen, position), hi = std::min(seen + n, end);
            if (lo < hi) out.insert(out.end(), bytes + (lo - seen), bytes + (hi - seen));
            seen += n;
            return seen < end;
        });
        if (out.size() != length) {
            out.clear();
            return false;
        }
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(length);
    in.seekg(static_cast<std::streamoff>(position));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    if (in.fail() || static_cast<uint64_t>(in.gcount()) != length) {
        out.clear();
        return false;
    }
    return true;
}

bool SourceFile::Sha256(std::string& out) const {
    if (!sha256.empty()) {
        out = sha256;
        return true;
    }
    // This case must come before the whole-file ones below, which would hash the skipped header as
    // well.
    if (offset != 0) {
        Sha256Stream stream;
        if (!Visit([&](const uint8_t* bytes, uint64_t n) {
                stream.Update(bytes, n);
                return true;
            }))
            return false;
        out = stream.Finish();
        return true;
    }
    if (entry) return image && image->Sha256(*entry, out);
    if (data) {
        out = Sha256Hex(data->data(), data->size());
        return true;
    }
    return Sha256File(path, out);
}

}  // namespace mb
