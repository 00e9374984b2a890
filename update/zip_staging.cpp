/*
 * Turns a ZIP archive into a checked folder tree in stages: extraction, finding the program's
 * root, validation and listing. Extraction holds the whole archive in memory and tests each
 * entry's name, type and size before writing it. Validation then walks what is really on disk and
 * applies the path rules again, and listing runs that validation itself before collecting names.
 * The stages share no state beyond the folder, and each one clears the error text at its start and
 * fills it on failure.
 */
#include "update/zip_staging.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "update/relative_paths.h"

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

// Equal to the default unpacked limit in ZipLimits, but fixed: limits passed to ExtractZip do not
// change it.
constexpr uint64_t kMaxStagedBytes = 1073741824;

// The reader over the archive's bytes; closed (without writing) on every path.
class ZipReader {
   public:
    // The zero argument leaves ownership of the buffer with the caller, and libzip reads from it
    // without a copy. The vector must therefore outlive the reader, as it does in ExtractZip,
    // where it is declared first.
    explicit ZipReader(const std::vector<char>& bytes) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (source) {
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &err);
            // A successful open hands the source over to the archive. Only after a failed open
            // does it still have to be freed here.
            if (!archive_) zip_source_free(source);
        }
        zip_error_fini(&err);
    }
    ~ZipReader() {
        if (archive_) zip_discard(archive_);
    }
    // A copy would discard the same archive twice.
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    zip_t* get() const { return archive_; }

   private:
    zip_t* archive_ = nullptr;
};

// Returns false in every case, so a caller can set the message and fail in one statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The caller sizes the buffer to the entry's declared size, and the entry must unpack to exactly
// that many bytes.
bool Unpack(zip_t* archive, zip_uint64_t index, std::vector<char>& out) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    // An empty entry skips the read, because an empty vector may have no buffer to point to.
    zip_int64_t n = out.empty() ? 0 : zip_fread(file, out.data(), out.size());
    char extra;
    // The extra read must report the end of the data. An entry that unpacks to more than it
    // declared is refused here.
    bool ok = n == static_cast<zip_int64_t>(out.size()) && zip_fread(file, &extra, 1) == 0;
    // The close stands on the left so that it runs even when the reads have failed; the other way
    // round, the handle would stay open.
    ok = zip_fclose(file) == 0 && ok;  // a CRC-32 mismatch is reported here
    return ok;
}

// An empty list of required names gives true.
bool HasAll(const fs::path& folder, const std::vector<std::string>& required) {
    for (const auto& name : required) {
        std::string normalized;
        if (!NormalizeRelativePath(name, normalized) ||
            !IsRegularFile(folder / PathFromUtf8(normalized)))
            return false;
    }
    return true;
}

}  // namespace

// Unix file modes sit in the upper 16 bits, and their top four bits give the file type. 0xA1FF0000
// masks to 0xA0000000, a link; 0x81A40000 masks to 0x80000000, a regular file. This holds only for
// entries marked as made on Unix, which ExtractZip tests first.
bool IsSymlinkZipEntry(uint32_t attributes) {
    return (attributes & 0xF0000000u) == 0xA0000000u;
}

// Stops at the first entry it refuses. Files from earlier entries stay on disk, so a false result
// can leave a partly filled staging folder.
bool ExtractZip(const fs::path& archive, const fs::path& staging, const ZipLimits& limits,
                std::string& error) {
    error.clear();
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec || !fs::is_directory(staging, ec))
        return Fail(error, "Cannot create the update staging folder.");
    uintmax_t size = fs::file_size(archive, ec);
    if (ec) return Fail(error, "Cannot read the downloaded update.");
    // Comes before the buffer is allocated, so an oversized file costs no memory.
    if (size > limits.max_archive_bytes) return Fail(error, "The downloaded update is too large.");
    std::vector<char> bytes(static_cast<size_t>(size));
    {
        std::ifstream in(archive, std::ios::binary);
        if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return Fail(error, "Cannot read the downloaded update.");
    }
    ZipReader reader(bytes);
    zip_t* zip = reader.get();
    if (!zip) return Fail(error, "The downloaded update is not a valid ZIP archive.");
    zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || static_cast<uint64_t>(count) > limits.max_entries)
        return Fail(error, "The update archive holds too many files.");
    std::set<std::string> seen;
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The valid bits tell which fields libzip has filled in. Name and size are both needed
        // below, so an entry without either is rejected.
        if (zip_stat_index(zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            return Fail(error, "The update archive is damaged.");
        std::string name = st.name ? st.name : "";
        if (name.empty()) return Fail(error, "The update archive holds an entry without a name.");
        // Taken from the raw name, where a trailing slash marks a folder.
        bool folder = name.back() == '/';
        std::string normalized, reason;
        if (!NormalizeRelativePath(name, normalized, &reason))
            return Fail(error, "The update archive contains an unsafe path (" + reason + ").");
        if (IsProtectedRelativePath(normalized))
            return Fail(error, "The update archive contains a protected path: " + normalized + ".");
        // Compares normalised names, so two spellings that normalise to one path count as
        // duplicates and cannot overwrite each other.
        if (!seen.insert(normalized).second)
            return Fail(error,
                        "The update archive contains the same path twice: " + normalized + ".");
        // Folder entries only have their names checked. Folders are created when a file inside
        // them is written, so an empty folder in the archive does not appear in staging.
        if (folder) continue;
        bool encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        bool supported = (st.valid & ZIP_STAT_COMP_METHOD) &&
                         zip_compression_method_supported(st.comp_method, 0);
        if (encrypted || !supported)
            return Fail(error, "The update archive uses an unsupported entry.");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && IsSymlinkZipEntry(attributes))
            return Fail(error, "The update archive contains a symbolic link: " + normalized + ".");
        uint64_t entry_size = st.size;
        // Written as a subtraction because the sum could wrap around; the first test keeps the
        // subtraction from going below zero. With a limit of 1073741824 and an entry of 73741824
        // bytes, a total of 1000000000 still passes and one byte more fails. The buffer below is
        // allocated only after this.
        if (entry_size > limits.max_unpacked_bytes ||
            total > limits.max_unpacked_bytes - entry_size)
            return Fail(error, "The update archive is too large when unpacked.");
        std::vector<char> data(static_cast<size_t>(entry_size));
        if (!Unpack(zip, i, data)) return Fail(error, "The update archive is damaged.");
        fs::path target = staging / PathFromUtf8(normalized);
        std::error_code sec;
        // A status call that fails yields a type other than not_found, so an unreadable target
        // counts as existing and is refused. A dangling link counts as existing too, since links
        // are not followed.
        bool exists = fs::symlink_status(target, sec).type() != fs::file_type::not_found;
        if (!PathIsWithin(target, staging) || HasReparseAncestor(target, staging) || exists)
            return Fail(error, "The update archive contains a path outside the staging folder.");
        fs::create_directories(target.parent_path(), sec);
        if (sec) return Fail(error, "Cannot create the update staging folder.");
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        // Tested after the close, so an error while flushing is caught as well.
        if (!out) return Fail(error, "Cannot write the update file " + normalized + ".");
        // The declared size is also the written size, because Unpack accepts no other length.
        total += entry_size;
    }
    return true;
}

// Accepts two layouts: the required files directly in staging, or all of them inside one single
// top folder, such as "staging/App/".
bool ResolveStagingRoot(const fs::path& staging, const std::vector<std::string>& required,
                        fs::path& root, std::string& error) {
    error.clear();
    // With nothing required, staging itself is the root. Returning here also guarantees that
    // required.front() exists for the message below.
    if (required.empty() || HasAll(staging, required)) {
        root = staging;
        return true;
    }
    std::vector<fs::path> folders;
    bool other = false, failed = false;
    std::error_code ec;
    fs::directory_iterator it(staging, ec);
    if (ec) failed = true;
    for (; !failed && it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            failed = true;
            break;
        }
        std::error_code sec;
        fs::file_status st = fs::symlink_status(it->path(), sec);
        if (sec) {
            failed = true;
            break;
        }
        // Links are not followed, so a link to a folder counts as something other than a folder.
        if (fs::is_directory(st))
            folders.push_back(it->path());
        else
            other = true;
    }
    // A lone file beside the folder is enough to refuse, as the root would then be ambiguous. The
    // size test has to come before folders[0] is read.
    if (failed || other || folders.size() != 1 || !HasAll(folders[0], required))
        return Fail(error, "The update does not contain " + required.front() + ".");
    root = folders[0];
    return true;
}

bool ValidateStaging(const fs::path& root, const std::vector<std::string>& required,
                     std::string& error) {
    error.clear();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return Fail(error, "The update staging folder is missing.");
    uint64_t total = 0, files = 0;
    bool walk_error = false;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) walk_error = true;
    for (; !walk_error && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            walk_error = true;
            break;
        }
        const fs::path& entry = it->path();
        std::error_code sec;
        fs::file_status st = fs::symlink_status(entry, sec);
        if (sec) {
            walk_error = true;
            break;
        }
        // Appending "." makes the entry a parent within the path that is passed on, and not its
        // last part.
        if (fs::is_symlink(st) || HasReparseAncestor(entry / ".", root))
            return Fail(error, "The update staging folder contains a symbolic link.");
        std::string rel = entry.lexically_relative(root).generic_string();
        std::string reason;
        if (!IsSafeRelativePath(rel, &reason))
            return Fail(error,
                        "The update staging folder contains an unsafe path (" + reason + ").");
        if (IsProtectedRelativePath(rel))
            return Fail(error, "The update staging folder contains a protected path: " + rel + ".");
        if (fs::is_regular_file(st)) {
            uint64_t size = fs::file_size(entry, sec);
            if (sec) {
                walk_error = true;
                break;
            }
            // Same wrap-proof form as in ExtractZip: the size is compared with the limit before it
            // is subtracted.
            if (size > kMaxStagedBytes || total > kMaxStagedBytes - size)
                return Fail(error, "The update staging folder is too large.");
            total += size;
            ++files;
        } else if (!fs::is_directory(st)) {
            return Fail(error, "The update staging folder contains an unsupported file.");
        }
    }
    if (walk_error) return Fail(error, "Cannot read the update staging folder.");
    // Only regular files are counted, so a tree made up of folders alone is empty too.
    if (files == 0) return Fail(error, "The update archive is empty.");
    for (const auto& name : required) {
        std::string normalized;
        // A bad name in the required list is the updater's own mistake, so the message does not
        // blame the package.
        if (!NormalizeRelativePath(name, normalized))
            return Fail(error, "The updater requires an invalid file: " + name + ".");
        fs::path file = root / PathFromUtf8(normalized);
        if (!PathIsWithin(file, root) || !IsRegularFile(file))
            return Fail(error, "The update is missing " + normalized + ".");
    }
    return true;
}

// Failure shows as an empty list with a message in error. Validation refuses a tree without files,
// so an empty update is reported as a failure as well.
std::vector<std::string> ListStagingFiles(const fs::path& root, std::string& error) {
    if (!ValidateStaging(root, {}, error)) return {};
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sec;
        fs::file_status st = fs::symlink_status(it->path(), sec);
        if (sec) {
            error = "Cannot read the update staging folder.";
            return {};
        }
        if (!fs::is_regular_file(st)) continue;
        std::string rel = Utf8Path(it->path().lexically_relative(root).generic_string());
        // This is a second walk over the disk, so the path rules are applied to the names it
        // really finds.
        if (!IsSafeRelativePath(rel) || IsProtectedRelativePath(rel)) {
            error = "The update staging folder contains an unsafe path.";
            return {};
        }
        files.push_back(rel);
    }
    // Covers a walk that failed to start or broke off, so that a partial list is not returned as
    // complete.
    if (ec) {
        error = "Cannot read the update staging folder.";
        return {};
    }
    // Directory iteration has no specified order; sorting makes the list the same for the same
    // tree.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace qrv::update
