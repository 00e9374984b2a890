/*
 * Extracts one member from a group file by its directory: a 16-bit count, then 22-byte entries
 * with the name in the first 13 bytes and a 32-bit offset at byte 14. No member length is read; a
 * member runs to the next higher offset in the directory, or to the end of the file.
 */
#include "text/group_resource.h"

#include <fstream>
#include <vector>

#include "text/path_text.h"

namespace mb {

bool ReadGroupResource(const std::filesystem::path& group_path, std::string_view name,
                       std::string& out, uint32_t* start_out, std::string& error) {
    std::ifstream in(group_path, std::ios::binary);
    if (!in) {
        error = "cannot open " + text_paths::Utf8(group_path);
        return false;
    }
    const std::string file_name = text_paths::Utf8(group_path.filename());
    in.seekg(0, std::ios::end);
    const auto end_pos = in.tellg();
    // tellg gives -1 on failure; treating that as size 0 makes the directory check below fail.
    const uint64_t size = end_pos < 0 ? 0 : static_cast<uint64_t>(end_pos);
    in.seekg(0);
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2)) {
        error = "empty group file";
        return false;
    }
    const uint32_t count = head[0] | (head[1] << 8);
    const uint64_t dir_size = uint64_t{22} * count;
    // The count is at most 65535, so this allocation stays under 1.5 MB even before the file size
    // is checked. Three entries need 66 bytes, hence a file of at least 68.
    std::vector<unsigned char> dir(dir_size);
    if (size < 2 + dir_size || (dir_size && !in.read(reinterpret_cast<char*>(dir.data()),
                                                     static_cast<std::streamsize>(dir_size)))) {
        error = file_name + " has no directory";
        return false;
    }
    bool matched = false;
    uint64_t start = 0;
    std::vector<uint64_t> starts;
    starts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = dir.data() + 22 * i;
        std::string entry_name;
        for (int k = 0; k < 13 && e[k]; ++k) {
            const char c = static_cast<char>(e[k]);
            // Only the directory's name is upper-cased, so `name` must already be in upper case to
            // match.
            entry_name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        const uint64_t entry_start = uint64_t{e[14]} | (uint64_t{e[15]} << 8) |
                                     (uint64_t{e[16]} << 16) | (uint64_t{e[17]} << 24);
        starts.push_back(entry_start);
        if (entry_name == name) {
            // The scan goes on after a match because the end of the member depends on the other
            // offsets. If a name occurs twice, the last entry wins.
            matched = true;
            start = entry_start;
        }
    }
    if (!matched || start >= size) {
        error = std::string(name) + " is not in " + file_name;
        return false;
    }
    uint64_t member_end = size;
    for (uint64_t s : starts) {
        // Entries need not be in offset order. With offsets 100, 400 and 250 in a 500-byte file,
        // the member at 100 ends at 250 and the one at 400 ends at 500.
        if (s > start && s < size && s < member_end) member_end = s;
    }
    out.assign(static_cast<size_t>(member_end - start), '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    if (!in || !in.read(out.data(), static_cast<std::streamsize>(out.size()))) {
        error = "cannot read " + std::string(name);
        return false;
    }
    if (start_out) *start_out = static_cast<uint32_t>(start);
    return true;
}

}  // namespace mb
