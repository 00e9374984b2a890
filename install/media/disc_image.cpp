/*
 * Reads ISO 9660 images: Open follows a cue sheet to its data file, then returns a cached image or
 * loads a new one. Load finds the sector layout and walks the directory tree into one flat list,
 * sorted by path so that Find can search it by halves. Visit, Read and Sha256 turn an entry's
 * start sector and size into file positions, each checked against image_size before reading. Once
 * loaded, an image is not changed by its const methods, so threads can share it if each brings its
 * own stream to Read.
 */
#include "install/media/disc_image.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/versions/sha256.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

// User data bytes per sector, whichever stored sector size the image has.
constexpr uint64_t kSector = 2048;
// The limits from here to kMaxDepth bound the work a directory tree can ask for; a directory
// listing itself as a child ends at the depth limit instead of recursing without end.
constexpr uint64_t kMaxDirectoryBytes = 67108864;
constexpr uint64_t kMaxDirectories = 20000;
constexpr size_t kMaxEntries = 100000;
constexpr uint64_t kMaxFileBytes = 2147483648;
constexpr int kMaxDepth = 17;
// Visit hands out at most 256 * 2048 = 524288 bytes at a time.
constexpr uint32_t kVisitSectors = 256;
constexpr size_t kCacheSize = 32;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A loaded image with the file size and time seen just before loading; it is reused while both
// still match.
struct Cached {
    uint64_t size = 0;
    fs::file_time_type time;
    std::shared_ptr<const DiscImage> image;
};

// The result is false in every case, so a caller can fail with a single return statement.
bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool DiscImage::ReadSector(std::istream& in, uint32_t sector, uint8_t* destination) const {
    // Widened to 64 bits before multiplying, as sector numbers times 2352 can pass 32 bits.
    uint64_t position = uint64_t(sector) * sector_size + data_offset;
    if (position + kSector > image_size) return false;
    in.clear();
    in.seekg(static_cast<std::streamoff>(position));
    in.read(reinterpret_cast<char*>(destination), kSector);
    return in.gcount() == static_cast<std::streamsize>(kSector);
}

namespace {

// Reads n consecutive sectors' user data with one stream read; the same bounds as n single
// sector reads (the last sector's user data must lie inside the image).
bool ReadSectors(const DiscImage& image, std::istream& in, uint32_t first, uint64_t n,
                 uint8_t* destination, std::vector<uint8_t>& scratch) {
    // With n at zero, n - 1 below would wrap around.
    if (n == 0) return true;
    uint64_t last = (uint64_t(first) + n - 1) * image.sector_size + image.data_offset;
    if (last + kSector > image.image_size) return false;
    uint64_t start = uint64_t(first) * image.sector_size + image.data_offset;
    // Runs from the first user byte to the last, with the raw bytes between sectors included: two
    // sectors of 2352 give 2352 + 2048 = 4400.
    uint64_t span = last + kSector - start;
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    // Plain sectors lie back to back and go straight to the destination; raw ones go through
    // scratch so their headers can be left out.
    if (image.sector_size == kSector) {
        in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(span));
        return static_cast<uint64_t>(in.gcount()) == span;
    }
    scratch.resize(span);
    in.read(reinterpret_cast<char*>(scratch.data()), static_cast<std::streamsize>(span));
    if (static_cast<uint64_t>(in.gcount()) != span) return false;
    for (uint64_t i = 0; i < n; ++i)
        std::memcpy(destination + i * kSector, scratch.data() + i * image.sector_size, kSector);
    return true;
}

}  // namespace

bool DiscImage::Load(const fs::path& p, std::string* error) {
    std::error_code ec;
    if (p.empty() || !fs::is_regular_file(p, ec))
        return SetError(error, "the disc image named by " + PathToUtf8(p) + " was not found");
    image_size = fs::file_size(p, ec);
    std::ifstream in(p, std::ios::binary);
    if (ec || !in.is_open()) return SetError(error, "cannot read " + PathToUtf8(p));

    struct Format {
        uint32_t size, offset;
        uint64_t smallest;
    };
    // The smallest size is the end of sector 16's user data, e.g. 16 * 2352 + 24 + 2048 = 39704.
    // The sizes rise down the list, so the loop can stop at the first one that does not fit.
    static constexpr Format kFormats[] = {{2048, 0, 34816}, {2352, 16, 39696}, {2352, 24, 39704}};
    uint8_t pvd[kSector];
    bool found = false;
    for (const Format& f : kFormats) {
        sector_size = f.size;
        data_offset = f.offset;
        if (image_size < f.smallest) break;
        // ISO 9660 puts the primary volume descriptor in sector 16: type 1, then "CD001". A wrong
        // layout guess misses these bytes and the next one is tried.
        if (ReadSector(in, 16, pvd) && pvd[0] == 1 && std::memcmp(pvd + 1, "CD001", 5) == 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        sector_size = 2048;
        data_offset = 0;
        return SetError(error, PathToUtf8(p) + " is not an ISO 9660 disc image");
    }
    path = p;
    label.assign(reinterpret_cast<const char*>(pvd + 40), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    // The root directory's record starts at byte 156 of the descriptor, so its sector and length
    // are at 158 and 166, the same +2 and +10 as in every record below.
    if (!ReadDirectory(in, U32(pvd + 158), U32(pvd + 166), std::string(), 0))
        return SetError(error, "the directory of " + PathToUtf8(p) + " is damaged");
    // Find depends on this order, and it also puts equal paths side by side for the duplicate
    // check.
    std::sort(entries.begin(), entries.end(),
              [](const DiscEntry& a, const DiscEntry& b) { return a.path < b.path; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].path == entries[i - 1].path) return SetError(error, "duplicate disc path");
    return true;
}

// Adds one directory's files to entries and calls itself for each subdirectory. The counters are
// members, so their limits hold for the whole tree, and one false result ends the whole load.
bool DiscImage::ReadDirectory(std::istream& in, uint32_t sector, uint32_t length,
                              const std::string& dir, int depth) {
    directory_bytes += length;
    if (depth >= kMaxDepth || directory_bytes > kMaxDirectoryBytes) return false;
    if (++directory_count > kMaxDirectories) return false;
    if (length == 0) return true;
    uint64_t sectors = (uint64_t(length) + kSector - 1) / kSector;
    // The sectors must exist before the buffer is sized from them.
    if ((uint64_t(sector) + sectors) * sector_size > image_size) return false;
    std::vector<uint8_t> buffer(sectors * kSector, 0);
    for (uint64_t i = 0; i < sectors; ++i)
        if (!ReadSector(in, static_cast<uint32_t>(sector + i), buffer.data() + i * kSector))
            return false;

    uint64_t at = 0;
    while (at < length) {
        uint8_t record = buffer[at];
        // Records do not cross sectors, so a zero length means the rest of this sector is padding:
        // from 2000 the scan goes on at 2048.
        if (record == 0) {
            at = (at / kSector + 1) * kSector;
            continue;
        }
        // A record has 33 fixed bytes and at least one byte of name.
        if (record < 34 || at + record > buffer.size()) return false;
        const uint8_t* r = buffer.data() + at;
        uint8_t id_len = r[32];
        if (record < 33u + id_len) return false;
        // Moves on before the checks below, so that continue reaches the next record.
        at += record;
        // The one-byte names 0 and 1 stand for the directory itself and its parent; following them
        // would loop.
        if (id_len == 1 && (r[33] == 0 || r[33] == 1)) continue;
        std::string name(reinterpret_cast<const char*>(r + 33), id_len);
        // Drops the version and then a bare final dot: README.;1 becomes README.
        size_t semi = name.find(';');
        if (semi != std::string::npos) name.resize(semi);
        if (!name.empty() && name.back() == '.') name.pop_back();
        if (!SafeMediaName(name) || PathFromUtf8(name).empty()) return false;
        uint32_t extent = U32(r + 2);
        uint32_t data_length = U32(r + 10);
        // The data, rounded up to whole sectors, must end inside the image. Empty entries are
        // exempt, since their sector is not read.
        if (data_length != 0 &&
            (uint64_t(extent) + (uint64_t(data_length) + kSector - 1) / kSector) * sector_size >
                image_size)
            return false;
        std::string full = media::AsciiUpper(name);
        if (!dir.empty()) full = dir + "/" + full;
        // Flag bit 0x02 marks a directory.
        if (r[25] & 0x02) {
            if (!ReadDirectory(in, extent, data_length, full, depth + 1)) return false;
        } else {
            file_bytes += data_length;
            if (entries.size() >= kMaxEntries || file_bytes > kMaxFileBytes) return false;
            entries.push_back({full, extent, data_length});
        }
    }
    return true;
}

// Takes either slash and any ASCII case: data\mb.exe finds DATA/MB.EXE. The pointer leads into
// entries, so it must not outlive the image.
const DiscEntry* DiscImage::Find(const std::string& p) const {
    std::string key = media::AsciiUpper(p);
    std::replace(key.begin(), key.end(), '\\', '/');
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const DiscEntry& e, const std::string& k) { return e.path < k; });
    if (it == entries.end() || it->path != key) return nullptr;
    return &*it;
}

// Feeds the entry to sink in order, through a stream of its own. False means a failed read or a
// sink that asked to stop; an empty entry succeeds without calling sink.
bool DiscImage::Visit(const DiscEntry& entry, const Sink& sink) const {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    if (entry.size == 0) return true;
    std::vector<uint8_t> buffer(kVisitSectors * kSector), scratch;
    uint64_t remaining = entry.size;
    uint32_t sector = entry.sector;
    while (remaining > 0) {
        uint64_t n = std::min<uint64_t>(kVisitSectors, (remaining + kSector - 1) / kSector);
        if (!ReadSectors(*this, in, sector, n, buffer.data(), scratch)) return false;
        // The last chunk is cut to the entry's size: 5000 bytes take three sectors, but sink gets
        // 5000 of the 6144 read.
        uint64_t count = std::min(n * kSector, remaining);
        if (!sink(buffer.data(), count)) return false;
        sector += static_cast<uint32_t>(n);
        remaining -= count;
    }
    return true;
}

bool DiscImage::Read(std::istream& in, const DiscEntry& entry, uint64_t offset,
                     uint8_t* destination, uint64_t length) const {
    if (offset > entry.size || length > entry.size - offset) return false;
    if (length == 0) return true;
    // In this layout the entry is one unbroken run of bytes, so one read is enough.
    if (sector_size == 2048 && data_offset == 0) {
        uint64_t position =
            uint64_t(static_cast<uint32_t>(offset / kSector + entry.sector)) * kSector +
            offset % kSector;
        if (position + length > image_size) return false;
        in.clear();
        in.seekg(static_cast<std::streamoff>(position));
        in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(length));
        return static_cast<uint64_t>(in.gcount()) == length;
    }
    uint8_t buffer[kSector];
    while (length > 0) {
        uint32_t sector = static_cast<uint32_t>(entry.sector + offset / kSector);
        // Non-zero in the first round at most: offset 2000 with length 100 takes 48 bytes from one
        // sector and 52 from the next.
        uint64_t p = offset % kSector;
        if (!ReadSector(in, sector, buffer)) return false;
        uint64_t n = std::min(kSector - p, length);
        std::memcpy(destination, buffer + p, n);
        destination += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool DiscImage::Sha256(const DiscEntry& entry, std::string& digest) const {
    Sha256Stream stream;
    if (!Visit(entry, [&](const uint8_t* p, uint64_t n) {
            stream.Update(p, n);
            return true;
        }))
        return false;
    // Set after a full pass, so a failed read leaves the caller's digest as it was.
    digest = stream.Finish();
    return true;
}

std::shared_ptr<const DiscImage> DiscImage::Open(const fs::path& p, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, Cached> cache;

    if (HasLinkComponent(p)) {
        SetError(error, "Cannot import a linked disc image.");
        return {};
    }
    if (IsCueSheet(p)) {
        fs::path data = ImageNamedBy(p, error);
        if (data.empty()) return {};
        // A sheet may not name another sheet, which keeps the recursion below to one step.
        if (IsCueSheet(data)) {
            SetError(error, "Invalid CUE file. Select the data BIN or its matching CUE.");
            return {};
        }
        return Open(data, error);
    }
    std::error_code ec;
    // Size and time are taken before loading, so that a change made during the load shows as a
    // mismatch at the next Open.
    uint64_t size = fs::file_size(p, ec);
    fs::file_time_type time;
    if (!ec) time = fs::last_write_time(p, ec);
    if (ec) {
        SetError(error, "cannot read " + PathToUtf8(p));
        return {};
    }
    std::string key = PathToUtf8(p);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end() && it->second.size == size && it->second.time == time)
            return it->second.image;
    }
    // Loaded without the lock, so other images can be opened meanwhile. Two threads may load the
    // same file; the later one replaces the cache entry.
    auto image = std::make_shared<DiscImage>();
    if (!image->Load(p, error)) return {};
    std::shared_ptr<const DiscImage> shared = image;
    std::lock_guard<std::mutex> lock(mutex);
    // Makes room by dropping the first key in path order, not the oldest. Callers that hold that
    // image keep it through their shared pointer.
    if (cache.size() >= kCacheSize) cache.erase(cache.begin());
    cache[key] = Cached{size, time, shared};
    return shared;
}

bool IsCueSheet(const fs::path& p) {
    std::string ext = media::AsciiLower(PathToUtf8(p.extension()));
    return ext == ".cue" || ext == ".inst";
}

}  // namespace mb
