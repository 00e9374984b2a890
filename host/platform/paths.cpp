/*
 * Path helpers built on the error-code calls of std::filesystem, so file system errors come back
 * as results and not as exceptions. The functions keep no state. IsSafeRemovalTarget builds on
 * IsPathInside, and both compare canonical forms, so links and dots are resolved before two paths
 * are judged.
 */
#include "host/platform/paths.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace mb {

fs::path Absolute(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec || abs.empty()) return path;
    return abs.lexically_normal();
}

std::string PathToUtf8(const fs::path& path) {
    return path.native();
}

fs::path PathFromUtf8(const std::string& text) {
    return fs::path(text);
}

bool EnsureDirectory(const fs::path& path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    ec.clear();
    if (path.empty()) {
        if (error) *error = std::strerror(EINVAL);
        return false;
    }
    bool created = fs::create_directories(path, ec);
    // create_directories can return false without setting an error, so both are checked, and the
    // general message below covers a failure without a system reason.
    if (created && !ec) return true;
    if (error) {
        if (ec)
            *error = std::strerror(ec.value());
        else
            *error = "cannot create directory: " + PathToUtf8(path);
    }
    return false;
}

bool HasLinkComponent(const fs::path& path) {
    fs::path acc;
    for (const fs::path& part : path) {
        // Each prefix is examined in turn: for "/a/b" first "/a", then "/a/b". symlink_status
        // looks at the entry itself, where status would follow the link and hide it.
        acc /= part;
        if (acc == acc.root_path()) continue;
        std::error_code ec;
        fs::file_status st = fs::symlink_status(acc, ec);
        if (ec) {
            // A component that does not exist cannot be a link. With other errors, such as denied
            // access, a link cannot be ruled out and is assumed.
            if (ec.value() == ENOENT || ec.value() == ENOTDIR) continue;
            return true;
        }
        if (st.type() == fs::file_type::not_found) continue;
        if (st.type() == fs::file_type::symlink) return true;
    }
    return false;
}

bool SafeMediaName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    char last = name.back();
    if (last == ' ' || last == '.') return false;
    for (unsigned char c : name) {
        // strchr also finds the terminating zero, hence the test of c; a zero byte is refused by
        // the next line.
        if (std::strchr("/\\:*?\"<>|", c) && c != 0) return false;
        if (c < 0x20 || c == 0x7F) return false;
    }
    std::string base;
    // Windows reserves device names even with an extension, so only the part before the first dot
    // or space counts: "CON.txt" gives "con" and is refused, while "com10" has five characters and
    // passes.
    for (char c : name) {
        if (c == ' ' || c == '.') break;
        base += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    static const char* const kDevices[] = {"con", "aux", "prn", "nul", "conin$", "conout$"};
    for (const char* d : kDevices)
        if (base == d) return false;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return false;
    return true;
}

namespace {

// Weakly canonical absolute form; false when the file system reports an error.
bool Canonical(const fs::path& in, fs::path& out) {
    std::error_code ec;
    // Resolves links in the part that exists and treats the rest as text, so a path that is yet to
    // be created can be compared too.
    out = fs::weakly_canonical(Absolute(in), ec);
    if (ec) return false;
    // A trailing separator names the same folder: "/a/b/" must not count as lying inside "/a/b".
    while (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return true;
}

}  // namespace

bool IsPathInside(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return false;
    fs::path p, f;
    if (!Canonical(path, p) || !Canonical(folder, f)) return false;
    auto pi = p.begin();
    // Compares whole components, so "/a/bc" is not inside "/a/b" although the text begins alike.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (pi == p.end()) return false;
        if (pi->native() != fi->native()) return false;
    }
    // Equal paths end together, so a component must be left over to lie strictly below.
    return pi != p.end();
}

bool IsSafeRemovalTarget(const fs::path& target, const fs::path& root) {
    if (target.empty() || root.empty()) return false;
    fs::path t, r;
    if (!Canonical(target, t) || !Canonical(root, r)) return false;
    if (t == r) return false;
    if (t == t.root_path() || r == r.root_path()) return false;
    return IsPathInside(target, root);
}

}  // namespace mb
