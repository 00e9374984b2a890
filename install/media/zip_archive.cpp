/*
 * Checks a ZIP archive held in memory and hands out its entries. Parse finds the end record, walks
 * the central directory and compares each record with its local header, filling the entry list
 * that Find searches and Read takes its entries from. Read goes back to the same bytes, so the
 * archive must have been parsed first and must outlive the entries' use. Offsets are added in 64
 * bits, so sums of 32-bit fields from the file cannot wrap past a bounds test.
 */
#include "install/media/zip_archive.h"

#include <algorithm>
#include <set>

#include "host/platform/paths.h"
#include "install/media/inflate.h"
#include "install/media/path_rules.h"

namespace mb {

namespace {

// The signatures are written as little-endian values: 0x06054B50 is stored as the bytes 50 4B 05
// 06.
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kMaxRecords = 20000;
constexpr uint64_t kMaxEntry = 1073741824;
constexpr uint64_t kMaxTotal = 2147483648;
constexpr uint64_t kSlice = 1048576;

// Assembles the value byte by byte, so neither alignment nor host byte order matters: 34 12 gives
// 0x1234.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Builds a comparison key: "DATA\Group01" and "data/group01" both give "data/group01".
std::string Normal(std::string_view name) {
    std::string out = media::AsciiLower(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool ZipArchive::Parse(std::vector<uint8_t> bytes, std::string* error) {
    entries_.clear();
    data_ = std::move(bytes);
    const uint64_t size = data_.size();
    const uint8_t* d = data_.data();
    // The end record takes 22 bytes; with fewer, size - 22 below would wrap.
    if (size <= 21) return Fail(error, "not a zip archive");

    // 65557 is the 22-byte record plus the longest comment, 65535. In a file of 100000 bytes the
    // search runs from 99978 down to 34443.
    uint64_t lowest = size > 65557 ? size - 65557 : 0;
    uint64_t eocd = UINT64_MAX;
    for (uint64_t at = size - 22;; --at) {
        if (U32(d + at) == kEndSig) {
            eocd = at;
            break;
        }
        // Tested before the decrement, because an unsigned position would wrap below zero.
        if (at == lowest) break;
    }
    if (eocd == UINT64_MAX) return Fail(error, "not a zip archive");

    const uint8_t* e = d + eocd;
    uint32_t records = U16(e + 10);
    uint64_t cd_size = U32(e + 12);
    uint64_t cd_offset = U32(e + 16);
    uint64_t comment = U16(e + 20);
    // The archive must be on one disk, with the directory ending exactly at the end record and the
    // comment filling the rest of the file.
    if (U16(e + 4) != 0 || U16(e + 6) != 0 || U16(e + 8) != records || records > kMaxRecords ||
        cd_offset + cd_size != eocd || eocd + 22 + comment != size)
        return Fail(error, "invalid or unsupported zip directory");

    if (records == 0) {
        if (cd_offset != eocd) return Fail(error, "damaged zip directory");
        return true;
    }

    std::set<std::string> names;
    uint64_t total = 0;
    uint64_t at = cd_offset;
    for (uint32_t r = 0; r < records; ++r) {
        if (at + 46 > eocd || U32(d + at) != kCentralSig)
            return Fail(error, "damaged zip directory");
        const uint8_t* c = d + at;
        uint16_t flags = U16(c + 8);
        uint16_t method = U16(c + 10);
        uint32_t crc = U32(c + 16);
        uint32_t csize = U32(c + 20);
        uint32_t usize = U32(c + 24);
        uint64_t name_len = U16(c + 28);
        uint64_t extra_len = U16(c + 30);
        uint64_t comment_len = U16(c + 32);
        uint16_t disk = U16(c + 34);
        uint32_t attributes = U32(c + 38);
        uint64_t local = U32(c + 42);
        uint64_t next = at + 46 + name_len + extra_len + comment_len;
        if (next > eocd) return Fail(error, "damaged zip directory");
        // These values mark sizes kept in a zip64 field.
        if (csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu)
            return Fail(error, "zip64 archives are not supported");
        // The upper half carries Unix mode bits. A regular file (0x8000) has none of the 0x7000
        // bits and a directory is 0x4000, so both pass; a symbolic link (0xA000) is refused.
        // Attribute 0x400 is a Windows reparse point.
        uint32_t mode = attributes >> 16;
        if ((attributes & 0x400) || ((mode & 0x7000) && (mode & 0xF000) != 0x4000))
            return Fail(error, "unsafe zip link");
        // 0x2041 covers bits 0, 6 and 13: encryption, strong encryption and masked headers.
        // Methods 0 and 8 are stored and deflated.
        if ((flags & 0x2041) || disk != 0 || (method != 0 && method != 8))
            return Fail(error, "encrypted or unsupported zip entry");

        const uint8_t* name = c + 46;
        if (local + 30 > cd_offset) return Fail(error, "damaged zip entry");
        const uint8_t* l = d + local;
        if (U32(l) != kLocalSig || U16(l + 6) != flags || U16(l + 8) != method ||
            U16(l + 26) != name_len)
            return Fail(error, "damaged zip entry");
        uint64_t local_extra = U16(l + 28);
        if (local + 30 + name_len + local_extra + csize > cd_offset)
            return Fail(error, "damaged zip entry");
        if (!std::equal(name, name + name_len, l + 30)) return Fail(error, "damaged zip entry");
        // With flag bit 3, the checksum and sizes follow the data, so the local fields cannot be
        // held to the central ones.
        if (!(flags & 0x08) && (U32(l + 14) != crc || U32(l + 18) != csize || U32(l + 22) != usize))
            return Fail(error, "damaged zip entry");

        if (name_len == 0) return Fail(error, "unsafe zip path");
        std::string text(reinterpret_cast<const char*>(name), name_len);
        std::replace(text.begin(), text.end(), '\\', '/');
        if (text.size() > 1024) return Fail(error, "unsafe zip path");
        bool folder = text.back() == '/';
        if (folder) text.pop_back();
        size_t components = 0;
        size_t start = 0;
        for (;;) {
            size_t slash = text.find('/', start);
            std::string_view part(text.data() + start,
                                  (slash == std::string::npos ? text.size() : slash) - start);
            if (++components > 32 || !SafeMediaName(std::string(part)))
                return Fail(error, "unsafe zip path");
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // The trailing slash is already gone, so a folder and a file of the same name also clash.
        if (!names.insert(Normal(text)).second) return Fail(error, "duplicate zip path");
        total += usize;
        if (usize > kMaxEntry || total > kMaxTotal)
            return Fail(error, "zip contents are too large");
        // Folders are checked but not listed, so an empty one does not appear in entries().
        if (folder) {
            if (usize != 0 || crc != 0) return Fail(error, "damaged zip folder");
        } else {
            entries_.push_back({text, method, crc, csize, usize, static_cast<uint32_t>(local)});
        }
        at = next;
    }
    // The records must fill the directory exactly; a count that is too low leaves bytes over and
    // fails.
    if (at != eocd) return Fail(error, "damaged zip directory");
    return true;
}

bool ZipArchive::Read(const ZipEntry& entry, std::vector<uint8_t>& output, std::string* error,
                      const Progress& progress) const {
    auto fail = [&](const char* text) {
        if (error) *error = entry.name + ": " + text;
        return false;
    };
    const uint64_t size = data_.size();
    uint64_t local = entry.offset;
    if (local + 30 > size || U32(data_.data() + local) != kLocalSig)
        return fail("damaged zip entry");
    const uint8_t* l = data_.data() + local;
    // The lengths come from the local header, since its extra field may differ in length from the
    // central one.
    uint64_t start = local + 30 + U16(l + 26) + U16(l + 28);
    if (start + entry.compressed_size > size) return fail("damaged zip entry");
    const uint8_t* src = data_.data() + start;
    if (entry.method == 8) {
        output.clear();
        if (!Inflate(src, entry.compressed_size, entry.size, &output, progress, 0))
            return fail("cannot inflate");
    } else if (entry.method == 0) {
        if (entry.compressed_size != entry.size) return fail("damaged zip entry");
        output.clear();
        output.reserve(entry.size);
        uint64_t done = 0;
        while (done < entry.size) {
            if (progress && !progress(done)) return fail("cancelled");
            uint64_t n = std::min<uint64_t>(kSlice, entry.size - done);
            output.insert(output.end(), src + done, src + done + n);
            done += n;
        }
    } else {
        return fail("unsupported compression method");
    }
    // The checksum covers the expanded bytes. On a mismatch they remain in output, so use it only
    // after a true return.
    if (Crc32(output.data(), output.size()) != entry.crc32) return fail("checksum mismatch");
    return true;
}

// Parse refuses names with equal keys, so there is at most one match. The pointer refers into
// entries_ and lapses with the next Parse.
const ZipEntry* ZipArchive::Find(const std::string& name) const {
    std::string key = Normal(name);
    for (const ZipEntry& e : entries_)
        if (Normal(e.name) == key) return &e;
    return nullptr;
}

}  // namespace mb
