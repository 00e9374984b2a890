/*
 * Converts, compares and checks paths and names for the media readers. The containment and removal
 * checks first bring both paths to an absolute, link-resolved form and then compare them component
 * by component, while the link check looks at the path as given. When the file system cannot
 * answer, these checks give the refusing result.
 */
#include "install/media/path_rules.h"

#include <system_error>

namespace mb::media {

namespace fs = std::filesystem;

std::string PathToUtf8(const fs::path& path) {
    return path.string();
}

fs::path PathFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    return fs::path(std::string(text));
}

bool EnsureDirectory(const fs::path& path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    // The probe above may have left an error for a path that simply does not exist yet.
    ec.clear();
    fs::create_directories(path, ec);
    if (!ec && fs::is_directory(path, ec)) return true;
    if (error) *error = ec ? ec.message() : "cannot create directory: " + PathToUtf8(path);
    return false;
}

bool HasLinkComponent(const fs::path& path) {
    fs::path prefix = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        // symlink_status does not follow the last component but does follow those before it, so
        // each longer prefix is examined in turn to catch a link in the middle.
        prefix /= part;
        std::error_code ec;
        fs::file_status st = fs::symlink_status(prefix, ec);
        if (ec) {
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
                continue;
            // A missing component cannot be a link, but any other error, such as denied access,
            // leaves the question open and counts as a link.
            return true;
        }
        if (st.type() == fs::file_type::not_found) continue;
        if (fs::is_symlink(st)) return true;
    }
    return false;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SafeMediaName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // This also refuses "." and "..".
    if (name.back() == ' ' || name.back() == '.') return false;
    // With a signed char, UTF-8 bytes above 127 would be negative and fail the control character
    // test.
    for (unsigned char c : name) {
        if (c < 32 || c == 127) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                return false;
            default:
                break;
        }
    }
    // Windows reserves device names whatever the extension, so the part before the first dot or
    // space is tested: "CON.txt" gives "con" and is refused, while "com10" passes because it has
    // five characters.
    size_t end = name.find_first_of(" .");
    std::string base =
        AsciiLower(name.substr(0, end == std::string_view::npos ? name.size() : end));
    static const char* const kReserved[] = {"con", "aux", "prn", "nul", "conin$", "conout$"};
    for (const char* r : kReserved)
        if (base == r) return false;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return false;
    return true;
}

namespace {

// weakly_canonical accepts a path whose tail does not exist yet, so a target can be checked before
// it is created.
bool CanonicalForm(const fs::path& path, fs::path* out) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return false;
    *out = fs::weakly_canonical(abs, ec);
    return !ec;
}

}  // namespace

bool IsPathInside(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return false;
    fs::path p, f;
    if (!CanonicalForm(path, &p) || !CanonicalForm(folder, &f)) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // trailing separator of the folder
        // Whole components are compared, so "/a/bc" is not inside "/a/b" although the text begins
        // the same.
        if (pi == p.end() || *pi != *fi) return false;
    }
    // At least one more named component is required; a folder is not inside itself.
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) return true;
    return false;
}

bool IsSafeRemovalTarget(const fs::path& target, const fs::path& parent) {
    if (target.empty() || parent.empty()) return false;
    fs::path t, p;
    if (!CanonicalForm(target, &t) || !CanonicalForm(parent, &p)) return false;
    if (t == p) return false;
    // A file system root is refused on either side, so a wrong parent of "/" cannot make every
    // path removable.
    if (t == t.root_path() || p == p.root_path()) return false;
    return IsPathInside(target, parent);
}

}  // namespace mb::media
