/*
 * Reads the VOICES speech file into entries with id, header bytes and caption text, and splits
 * such a text into its pages. The index at the front gives ids and offsets, and an entry's extent
 * comes from the next higher offset, so the offsets are sorted and checked before the entries
 * themselves are read. Sizes are checked against that extent before the text is loaded.
 */
#include "text/voices_file.h"

#include <algorithm>
#include <fstream>

#include "text/byte_order.h"
#include "text/path_text.h"

namespace mb {

namespace {

bool ReadAt(std::ifstream& stream, uint64_t offset, void* buffer, uint64_t count) {
    // An earlier failed or short read leaves its state flags set, and seeking would then fail too.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    if (!stream) return false;
    if (count == 0) return true;
    stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return stream && static_cast<uint64_t>(stream.gcount()) == count;
}

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

bool ReadVoices(const std::filesystem::path& path, VoicesFile& file, std::string& error) {
    file = VoicesFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot open " + text_paths::Utf8(path));
    in.seekg(0, std::ios::end);
    const auto end_pos = in.tellg();
    // A failed position query counts as size 0, which the next check turns down.
    file.file_size = end_pos < 0 ? 0 : static_cast<uint64_t>(end_pos);

    unsigned char head[12];
    if (file.file_size < 12 || !ReadAt(in, 0, head, 12)) return Fail(error, "VOICES is too short");
    const uint32_t count = le::U32(head);
    // 64-bit arithmetic throughout: offsets near 4 GiB must not wrap past the checks.
    const uint64_t index_end = uint64_t{kVoicesOffsetTable} + uint64_t{4} * count;
    if (count < 1 || count > kVoicesMaxEntries || le::U32(head + 4) != 12 ||
        le::U32(head + 8) != kVoicesOffsetTable || file.file_size < index_end) {
        return Fail(error, "not a VOICES file");
    }
    std::vector<unsigned char> ids(size_t{8} * count);
    std::vector<unsigned char> offsets(size_t{4} * count);
    if (!ReadAt(in, 12, ids.data(), ids.size()) ||
        !ReadAt(in, kVoicesOffsetTable, offsets.data(), offsets.size())) {
        return Fail(error, "cannot read the VOICES index");
    }
    file.entries.resize(count);
    std::vector<uint32_t> sorted(count);
    for (uint32_t i = 0; i < count; ++i) {
        VoicesEntry& e = file.entries[i];
        const unsigned char* id = ids.data() + 8 * i;
        // An id fills up to 8 bytes and has a NUL only when shorter, so the scan stops at either.
        size_t len = 0;
        while (len < 8 && id[len]) ++len;
        e.id.assign(reinterpret_cast<const char*>(id), len);
        e.offset = le::U32(offsets.data() + 4 * i);
        sorted[i] = e.offset;
    }
    std::sort(sorted.begin(), sorted.end());
    // Two entries at one offset would have no extent of their own, and one below index_end would
    // overlap the index. Checking the smallest offset covers the rest.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
        sorted.front() < index_end) {
        return Fail(error, "the VOICES index is not one entry per offset");
    }
    file.data_start = sorted.front();

    for (VoicesEntry& e : file.entries) {
        auto next = std::upper_bound(sorted.begin(), sorted.end(), e.offset);
        // With offsets 1000 and 1500 in a 1800-byte file, the entries end at 1500 and 1800,
        // whatever their order in the index.
        const uint64_t end = next == sorted.end() ? file.file_size : uint64_t{*next};
        unsigned char header[24];
        if (end < uint64_t{e.offset} + 24 || !ReadAt(in, e.offset, header, 24)) {
            return Fail(error, "VOICES entry " + e.id + " is cut short");
        }
        // The field has 32 bits, so an end beyond that is clamped; the checks here use the full
        // value.
        e.end = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
        std::copy(header, header + 16, e.header.begin());
        e.text_size = le::U32(header + 16);
        e.pages = le::U32(header + 20);
        // The subtraction cannot wrap, because the entry was found to hold its 24 header bytes.
        if (uint64_t{e.text_size} > end - e.offset - 24 || e.pages > kVoicesMaxPages) {
            return Fail(error, "VOICES entry " + e.id + " has a text larger than itself");
        }
        e.text.assign(e.text_size, '\0');
        if (!ReadAt(in, uint64_t{e.offset} + 24, e.text.data(), e.text_size)) {
            return Fail(error, "cannot read the text of VOICES entry " + e.id);
        }
        // Each page ends in a NUL, so the NUL count must equal the page count and the last byte
        // must be one. "Hi" and "Yes" take 3 + 4 = 7 bytes with 2 NULs.
        const auto nuls = static_cast<uint32_t>(std::count(e.text.begin(), e.text.end(), '\0'));
        if (nuls != e.pages || (!e.text.empty() && e.text.back() != '\0')) {
            return Fail(error, "VOICES entry " + e.id + " does not have one string per page");
        }
    }
    return true;
}

// Two NULs in a row give an empty page, which keeps the page numbers right; bytes after the last
// NUL are left out.
std::vector<std::string> VoicesPages(const std::string& text) {
    std::vector<std::string> pages;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nul = text.find('\0', pos);
        if (nul == std::string::npos) break;
        pages.push_back(text.substr(pos, nul - pos));
        pos = nul + 1;
    }
    return pages;
}

}  // namespace mb
