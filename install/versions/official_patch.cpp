/*
 * Loads the patch files from a folder or an archive into memory and gives each one a digest. Load
 * collects raw members in a map keyed by upper-case name, through ReadFile for a folder or FromZip
 * for an archive, then turns them into PatchFile entries. Archive results are shared through a
 * process-wide cache guarded by a mutex; folders are read afresh on each call. One recognised
 * member is enough for success.
 */
#include "install/versions/official_patch.h"

#include <fstream>
#include <map>
#include <mutex>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/media/zip_archive.h"
#include "install/versions/resolve_no_case.h"
#include "install/versions/sha256.h"

namespace mb {

namespace fs = std::filesystem;

// These must stay upper case: IsPatchFileName upper-cases only its argument before comparing.
const std::array<const char*, 3> kPatchNames = {"MB_V12.EXE", "COMPAN02.S02", "COMPAN24.S10"};

namespace {

// 64 MiB, applied both to a single file read from disk and to the summed entry sizes of one
// archive.
constexpr uint64_t kMaxBytes = 64ull << 20;

using Members = std::map<std::string, std::vector<uint8_t>>;

struct Cached {
    uintmax_t size = 0;
    fs::file_time_type time;
    std::shared_ptr<const OfficialPatch> patch;
};

// Guards g_cache, and is held only for the lookup and the store. Two threads may therefore load
// the same archive at once; the later store wins and both results remain usable.
std::mutex g_mutex;
std::map<std::string, Cached> g_cache;

bool ReadFile(const fs::path& path, std::vector<uint8_t>& out) {
    if (HasLinkComponent(path)) return false;
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(size);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken gives a short read and is rejected. An empty
    // file passes with zero bytes.
    return !in.fail() && static_cast<uintmax_t>(in.gcount()) == size;
}

bool FromZip(std::vector<uint8_t> bytes, int depth, Members& members, std::string* error) {
    ZipArchive zip;
    if (!zip.Parse(std::move(bytes), error)) return false;
    uint64_t total = 0;
    for (const ZipEntry& entry : zip.entries()) {
        // Entries that will be skipped count too, and the sum is checked before the current entry
        // is unpacked. A nested archive starts its own sum at zero.
        total += entry.size;
        if (total > kMaxBytes) return false;
        size_t cut = entry.name.find_last_of("/\\");
        std::string base =
            media::AsciiUpper(cut == std::string::npos ? entry.name : entry.name.substr(cut + 1));
        if (IsPatchFileName(base)) {
            std::vector<uint8_t> data;
            if (!zip.Read(entry, data, error)) return false;
            // emplace keeps the first member found under a name; later duplicates, nested ones
            // included, are ignored.
            members.emplace(base, std::move(data));
        } else if (depth < 2 && base.size() >= 5 && base.compare(base.size() - 4, 4, ".ZIP") == 0) {
            // The outer archive has depth 0, so archives at depths 1 and 2 are opened and anything
            // deeper is passed over.
            std::vector<uint8_t> inner;
            if (!zip.Read(entry, inner, error)) return false;
            // A broken nested archive does not fail the outer one, and members gathered from it
            // before the failure stay.
            std::string ignored;
            FromZip(std::move(inner), depth + 1, members, &ignored);
        }
    }
    return true;
}

}  // namespace

bool IsPatchFileName(const std::string& name) {
    std::string upper = media::AsciiUpper(name);
    for (const char* n : kPatchNames)
        if (upper == n) return true;
    return false;
}

std::shared_ptr<const OfficialPatch> OfficialPatch::Load(const fs::path& path, std::string* error) {
    std::error_code ec;
    bool folder = fs::is_directory(path, ec);
    std::string key = PathToUtf8(path);
    Members members;
    uintmax_t size = 0;
    fs::file_time_type time{};
    if (folder) {
        for (const char* name : kPatchNames) {
            std::vector<uint8_t> data;
            if (ReadFile(ResolveNoCase(path, name), data)) members.emplace(name, std::move(data));
        }
    } else {
        // The size and time are taken before the contents. If the archive changes during the read,
        // the cache holds the older stamp and the next call loads again.
        size = fs::file_size(path, ec);
        if (ec) size = 0;
        time = fs::last_write_time(path, ec);
        if (ec) time = {};
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = g_cache.find(key);
            if (it != g_cache.end() && it->second.size == size && it->second.time == time)
                return it->second.patch;
        }
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) {
            if (error) *error = "cannot read " + key;
            return nullptr;
        }
        if (!FromZip(std::move(bytes), 0, members, error)) return nullptr;
    }
    if (members.empty()) {
        if (error) *error = key + " holds none of the official patch's files";
        return nullptr;
    }
    auto patch = std::make_shared<OfficialPatch>();
    // The map iterates in key order, which gives `files` its ascending order. The digest must be
    // computed before the bytes are moved into shared storage.
    for (auto& [name, data] : members) {
        PatchFile file;
        file.name = "PATCH/" + name;
        file.sha256 = Sha256Hex(data.data(), data.size());
        file.data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
        patch->files.push_back(std::move(file));
    }
    if (!folder) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Reached only after success, so a failed load is tried again next time.
        g_cache[key] = Cached{size, time, patch};
    }
    return patch;
}

// The pointer refers into `files` and is valid only while this patch object lives and the vector
// is unchanged.
const PatchFile* OfficialPatch::Find(const std::string& name) const {
    std::string upper = media::AsciiUpper(name);
    for (const PatchFile& f : files)
        if (media::AsciiUpper(f.name) == upper) return &f;
    return nullptr;
}

}  // namespace mb
