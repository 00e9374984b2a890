/*
 * Finds a relative path under a folder one component at a time, preferring the exact spelling and
 * otherwise scanning the directory for a name that differs only in ASCII letter case.
 */
#include "text/path_text.h"

#include <system_error>

namespace mb::text_paths {

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

std::filesystem::path ResolveNoCase(const std::filesystem::path& folder,
                                    std::string_view relative) {
    namespace fs = std::filesystem;
    fs::path current = folder;
    size_t pos = 0;
    while (pos <= relative.size()) {
        size_t end = relative.find_first_of("/\\", pos);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(pos, end - pos);
        pos = end + 1;
        // Leading, doubled and trailing separators yield empty parts, which are skipped.
        if (part.empty()) continue;
        fs::path candidate = current / std::string(part);
        std::error_code ec;
        const fs::file_status status = fs::status(candidate, ec);
        if (!ec && status.type() != fs::file_type::not_found) {
            current = candidate;
            continue;
        }
        fs::path found;
        // The error_code forms keep a missing or unreadable folder from throwing; the scan just
        // ends without a match.
        for (fs::directory_iterator it(current, ec), last; !ec && it != last; it.increment(ec)) {
            if (EqualNoCase(it->path().filename().native(), part)) {
                found = it->path();
                break;
            }
        }
        // Without a match the part stays as written, and later parts are appended to it.
        current = found.empty() ? candidate : found;
    }
    return current;
}

}  // namespace mb::text_paths
