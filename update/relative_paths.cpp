/*
 * Decides which relative paths an update may name, and tests real paths against a root folder. The
 * first half works on text alone: normalization checks a path segment by segment and rebuilds it
 * with "/" separators, and the protected-name test expects that normalized form. The second half
 * asks the file system about links and file types, and an error there gives the cautious answer.
 * Order matters: normalize first, then test for protected names.
 */
#include "update/relative_paths.h"

#include <array>
#include <system_error>

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxPathBytes = 1024;
constexpr size_t kMaxSegmentBytes = 255;

// Entries in this and the next two tables must be lowercase, because they are compared with
// lowercased text.
constexpr std::array<std::string_view, 18> kProtectedFolders = {
    "game",    "user",     "logs",     "dist",     ".git",      "cache",
    "build",   "image",    "saves",    "config",   "backups",   "staging",
    ".claude", "prepared", "savegame", "settings", "extracted", "savegames"};

constexpr std::array<std::string_view, 8> kProtectedFiles = {
    "mirebrook.ini",           "bug_reports.json",     "bug_report_pending.json",
    "bug_report_pending.lock", "gamecontrollerdb.txt", "qrv-updater.log",
    "qrv-updater.job",         "qrv-updater.pending"};

constexpr std::array<std::string_view, 29> kProtectedExtensions = {
    ".sav",     ".dat",  ".log",     ".dmp", ".pdb", ".ilk",  ".obj", ".debug", ".bin",     ".cue",
    ".iso",     ".img",  ".mve",     ".hmp", ".ini", ".json", ".key", ".part",  ".bak",     ".tmp",
    ".corrupt", ".lock", ".pending", ".zip", ".7z",  ".rar",  ".tar", ".gz",    ".appimage"};

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay as they are and the
// result does not depend on the locale.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// counts: "NUL.txt" gives "nul" and is refused. The numbered ports need exactly four characters,
// so "com1" matches while "com0" and "com10" do not.
bool IsReservedDeviceName(std::string_view segment) {
    std::string base = Lower(segment.substr(0, segment.find('.')));
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// The parameter is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fall under
// the control character test.
bool IsForbidden(unsigned char c) {
    return c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
           c == '|';
}

bool Reject(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

std::string Utf8Path(const fs::path& path) {
    return path.native();
}

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(std::string(text));
}

// Turns "a\.\b/" into "a/b": backslashes become slashes, trailing separators go, and "." segments
// are skipped. normalized is cleared first and filled only on success, so text must not be a view
// into it.
bool NormalizeRelativePath(std::string_view text, std::string& normalized, std::string* error) {
    normalized.clear();
    if (text.empty()) return Reject(error, "empty path");
    if (text[0] == '/' || text[0] == '\\') return Reject(error, "absolute path");
    if (text.size() >= 2 && text[1] == ':') return Reject(error, "drive-qualified path");
    std::string copy(text);
    for (char& c : copy)
        if (c == '\\') c = '/';
    while (!copy.empty() && copy.back() == '/') copy.pop_back();
    // Measured after the trailing separators are gone; the rebuilt path can only be as long or
    // shorter.
    if (copy.size() > kMaxPathBytes) return Reject(error, "path too long");
    std::string out;
    size_t start = 0;
    while (true) {
        size_t slash = copy.find('/', start);
        bool last = slash == std::string::npos;
        std::string_view seg(copy.data() + start, (last ? copy.size() : slash) - start);
        // Catches a doubled separator such as "a//b", and also text that consisted of nothing but
        // separators. It must precede the seg.back() call below, which needs a non-empty segment.
        if (seg.empty()) return Reject(error, "empty path segment");
        if (seg == ".") {
            // A final "." would leave no file name, so "." and "a/." are refused although "./a"
            // passes.
            if (last) return Reject(error, "empty path segment");
            start = slash + 1;
            continue;
        }
        if (seg == "..") return Reject(error, "path traversal");
        if (seg.size() > kMaxSegmentBytes) return Reject(error, "path segment too long");
        for (char c : seg)
            if (IsForbidden(static_cast<unsigned char>(c)))
                return Reject(error, "invalid character in path");
        // Windows strips trailing dots and spaces, so "a." and "a" would name the same file there.
        if (seg.back() == '.' || seg.back() == ' ')
            return Reject(error, "invalid path segment ending");
        if (IsReservedDeviceName(seg)) return Reject(error, "reserved path name");
        if (!out.empty()) out += '/';
        out += seg;
        if (last) break;
        start = slash + 1;
    }
    normalized = std::move(out);
    return true;
}

bool IsSafeRelativePath(std::string_view text, std::string* error) {
    std::string scratch;
    return NormalizeRelativePath(text, scratch, error);
}

// Splits at "/" only, so a path with backslashes would be seen as one segment. Folder and file
// names are compared with each segment, the last one included.
bool IsProtectedRelativePath(std::string_view text) {
    std::string lower = Lower(text);
    size_t start = 0;
    while (true) {
        size_t slash = lower.find('/', start);
        std::string_view seg(lower.data() + start,
                             (slash == std::string::npos ? lower.size() : slash) - start);
        for (auto name : kProtectedFolders)
            if (seg == name) return true;
        // A protected file name also covers names that extend it after a dot: "mirebrook.ini.old"
        // matches, "mirebrook.inix" does not.
        for (auto name : kProtectedFiles)
            if (seg == name || (seg.size() > name.size() && seg.substr(0, name.size()) == name &&
                                seg[name.size()] == '.'))
                return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    size_t dot = lower.rfind('.');
    size_t slash = lower.rfind('/');
    // A dot before the last slash belongs to a folder, so "a.sav/b" has no extension. Only the
    // last extension counts: "x.tar.gz" is looked up as ".gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string_view ending(lower.data() + dot, lower.size() - dot);
    for (auto e : kProtectedExtensions)
        if (ending == e) return true;
    return false;
}

// Compares whole components rather than characters, so "/a/bc" is not within "/a/b". Links in the
// existing part of both paths are resolved first, and root itself counts as within.
bool PathIsWithin(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(root, ec);
    if (ec || r.empty()) return false;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec || p.empty()) return false;
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        // A trailing separator of root leaves an empty last component: it matches anything.
        if (ri->empty()) continue;
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    return !ec && fs::is_regular_file(st);
}

bool HasReparseAncestor(const fs::path& path, const fs::path& root) {
    fs::path relative = path.lexically_relative(root);
    if (relative.empty()) return true;
    if (*relative.begin() == "..") return true;
    fs::path current = root;
    // parent_path leaves out the last component, so a link at path itself is not reported. For
    // root "/r" and path "/r/a/b/f" the loop tests "/r/a" and "/r/a/b".
    for (const auto& part : relative.parent_path()) {
        current /= part;
        std::error_code ec;
        auto st = fs::symlink_status(current, ec);
        // Tested before ec, because a missing folder can set ec as well; a folder that does not
        // exist yet is no link.
        if (st.type() == fs::file_type::not_found) continue;
        if (ec) return true;
        if (fs::is_symlink(st)) return true;
    }
    return false;
}

}  // namespace qrv::update
