/*
 * Walks a relative path one component at a time, extending the result from the base folder. Each
 * component is first tried as spelled, and only if that fails is the current folder listed for a
 * match in another letter case.
 */
#include "install/versions/resolve_no_case.h"

#include <string>
#include <system_error>

#include "host/platform/paths.h"
#include "install/media/path_rules.h"

namespace mb {

namespace fs = std::filesystem;

fs::path ResolveNoCase(const fs::path& base, std::string_view relative) {
    fs::path result = base;
    size_t i = 0;
    while (i <= relative.size()) {
        size_t j = relative.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = relative.size();
        std::string_view component = relative.substr(i, j - i);
        // After the last component this becomes size + 1, which ends the loop.
        i = j + 1;
        if (component.empty()) continue;
        fs::path candidate = result / PathFromUtf8(std::string(component));
        std::error_code ec;
        fs::file_status st = fs::status(candidate, ec);
        if (!ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none) {
            result = candidate;
            continue;
        }
        std::string want = media::AsciiLower(component);
        bool found = false;
        ec.clear();
        // A folder that cannot be listed simply yields no match. If several entries differ only in
        // case, the first one listed wins.
        fs::directory_iterator it(result, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (media::AsciiLower(PathToUtf8(it->path().filename())) == want) {
                result = it->path();
                found = true;
                break;
            }
        }
        // Keeping the requested spelling lets the remaining components still be appended.
        if (!found) result = candidate;
    }
    return result;
}

}  // namespace mb
