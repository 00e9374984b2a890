/*
 * Decides for each file access of the game whether it stays in the game folder or goes to a
 * redirected place, and does the copying and marking that keeps the two in step. MapGamePath
 * drives it: the game root is stripped, dots are folded, StorageFor picks a target from the kind
 * of file, and the operation then settles whether that target is used. The state lives on disk
 * alone, as the presence of the target, of the game's own copy and of a deletion marker.
 */
#include "host/platform/path_mapping.h"

#include <cstring>
#include <system_error>
#include <vector>

#include "host/platform/paths.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

// Form for comparing names without regard to case or separator style. Only ASCII letters change
// and the length stays the same, so an offset found in the result also fits the original text;
// RelativeToGame relies on that.
std::string Normalize(std::string text) {
    for (char& c : text) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Knows only '\', so callers convert '/' first. A text made of separators alone gives an empty
// result.
std::string TrimSeparators(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == '\\') ++b;
    while (e > b && text[e - 1] == '\\') --e;
    return text.substr(b, e - b);
}

// Follows links, so a link to nothing counts as absent, as does a path that cannot be examined.
bool Exists(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st);
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool MakeParents(const fs::path& target, std::string* error) {
    fs::path parent = target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (!ec) return true;
    // An error does not matter when the folder is there after all, for instance because something
    // else created it in the meantime.
    if (IsDirectory(parent)) return true;
    if (error) *error = "cannot create " + PathToUtf8(parent) + ": " + ec.message();
    return false;
}

// Folds "." and ".." of a game-relative text. False when ".." would climb above the game
// folder: such a path is never redirected, so it cannot reach outside the user's folders.
bool FoldDots(const std::string& relative, std::string& folded) {
    std::vector<std::string> parts;
    std::string piece;
    auto flush = [&]() {
        // Empty pieces come from leading or doubled separators and vanish like ".".
        if (piece.empty() || piece == ".") {
        } else if (piece == "..") {
            if (parts.empty()) return false;
            // With "a\b\..\c" the list goes a, then a b, then a, then a c, and the result is
            // "a\c". With "..\x" the list is still empty here and the path is refused.
            parts.pop_back();
        } else {
            parts.push_back(piece);
        }
        piece.clear();
        return true;
    };
    for (char c : relative) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else {
            piece += c;
        }
    }
    // The last piece has no separator behind it, so it needs its own flush: without it the file
    // name would be lost and a final ".." would go unchecked.
    if (!flush()) return false;
    folded.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) folded += '\\';
        folded += parts[i];
    }
    return true;
}

// A deleted redirected file leaves a marker so that later reads do not fall back to the
// game's own copy of it. Markers live in one flat folder of the session files, named after
// the lower-cased relative path ('%' and '\' escaped), out of reach of every mapped name.
fs::path DeletedMarker(const SaveRoots& roots, const std::string& relative) {
    // "SaveGame\Game01" becomes "savegame%5Cgame01". Escaping '%' as well keeps names apart: a
    // literal "a%5Cb" turns into "a%255Cb" and cannot collide with "a\b".
    std::string key = TrimSeparators(Normalize(relative)), name;
    for (char c : key) {
        if (c == '%')
            name += "%25";
        else if (c == '\\')
            name += "%5C";
        else
            name += c;
    }
    return roots.session / ".deleted" / name;
}

bool IsDeleted(const SaveRoots& roots, const std::string& relative) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(DeletedMarker(roots, relative), ec));
}

// The marker is an empty file whose existence is the whole record, so marking the same name twice
// changes nothing.
void MarkDeleted(const SaveRoots& roots, const std::string& relative) {
    fs::path marker = DeletedMarker(roots, relative);
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    std::FILE* f = std::fopen(marker.c_str(), "wb");
    if (f) std::fclose(f);
}

void ClearDeleted(const SaveRoots& roots, const std::string& relative) {
    std::error_code ec;
    fs::remove(DeletedMarker(roots, relative), ec);
}

// With copy_options::none an existing target is an error and is not overwritten, so a redirected
// file the game has already changed cannot be replaced by the game folder's copy.
bool CopyIn(const fs::path& source, const fs::path& target, std::string* error) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::none, ec);
    if (!ec) return true;
    if (error) *error = "cannot copy " + PathToUtf8(source) + ": " + ec.message();
    return false;
}

}  // namespace

// Leading separators are ignored on both sides. For the game folder "/g/mb" and the path
// "/G/MB/SaveGame/X" the root is "g\mb", start is 1, end is 5, and the result is "SaveGame\X".
std::string RelativeToGame(const fs::path& game, const std::string& path) {
    std::string root = TrimSeparators(Normalize(PathToUtf8(game)));
    std::string n = Normalize(path);
    size_t start = n.find_first_not_of('\\');
    if (start == std::string::npos || root.empty()) return {};
    if (n.compare(start, root.size(), root) != 0) return {};
    size_t end = start + root.size();
    // The match must end at a separator or at the end of the text, or "/g/mbold" would count as
    // lying below "/g/mb".
    if (end < n.size() && n[end] != '\\') return {};
    // Cut from the original text and not from the normalized one, so the names keep their case
    // when a file is created from them.
    std::string rest = path.substr(end);
    for (char& c : rest)
        if (c == '/') c = '\\';
    return TrimSeparators(rest);
}

GameFileKind ClassifyGameFile(const std::string& relative) {
    std::string n = TrimSeparators(Normalize(relative));
    if (n == "savegame") return GameFileKind::SessionFile;
    if (n == "config") return GameFileKind::Config;
    // Eleven characters are the shortest match: "testfp", one digit and ".dat". The digit loop
    // below therefore has at least one character to look at.
    if (n.size() >= 11 && n.compare(0, 6, "testfp") == 0 &&
        n.compare(n.size() - 4, 4, ".dat") == 0) {
        bool digits = true;
        for (size_t i = 6; i < n.size() - 4; ++i)
            if (n[i] < '0' || n[i] > '9') digits = false;
        if (digits) return GameFileKind::SessionFile;
    }
    static const std::string kSaveGame = "savegame\\";
    if (n.compare(0, kSaveGame.size(), kSaveGame) == 0) {
        std::string first = n.substr(kSaveGame.size());
        first = first.substr(0, first.find('\\'));
        // A slot is "game" with exactly two digits, either the folder itself or anything below it:
        // "savegame\game07\x" is a save slot, while "savegame\game7" falls through to the session
        // files.
        if (first.size() == 6 && first.compare(0, 4, "game") == 0 && first[4] >= '0' &&
            first[4] <= '9' && first[5] >= '0' && first[5] <= '9')
            return GameFileKind::SaveSlot;
        return GameFileKind::SessionFile;
    }
    return GameFileKind::Other;
}

bool IsVoicesIndex(const SaveRoots& roots, const std::string& relative) {
    return !roots.voices_index.empty() &&
           TrimSeparators(Normalize(relative)) == "savegame\\voiceshd";
}

// Builds the path piece by piece, because '\' is an ordinary character in a Linux file name.
// Skipping empty pieces avoids a trailing separator, which would leave the path without a file
// name.
fs::path ToPath(const std::string& relative) {
    fs::path out;
    std::string piece;
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (!piece.empty()) out /= PathFromUtf8(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out /= PathFromUtf8(piece);
    return out;
}

fs::path StorageFor(const SaveRoots& roots, const std::string& relative) {
    // Must come before the classification, which would file the same name as an ordinary session
    // file.
    if (IsVoicesIndex(roots, relative))
        return roots.session / "savegame" / PathFromUtf8(roots.voices_index);
    switch (ClassifyGameFile(relative)) {
        case GameFileKind::Config:
            // A fixed spelling, so every upper or lower case variant the game uses reaches the
            // same file. The other kinds keep the case they were given.
            return roots.config / "CONFIG";
        case GameFileKind::SaveSlot:
            return roots.saves / ToPath(relative);
        case GameFileKind::SessionFile:
            return roots.session / ToPath(relative);
        case GameFileKind::Other:
            break;
    }
    return {};
}

bool MapGamePath(const SaveRoots& roots, const std::string& path, PathOp op, std::string& mapped,
                 std::string* error) {
    std::string raw = RelativeToGame(roots.game, path);
    if (raw.empty()) return false;
    std::string relative;
    // Folding comes before classification, so that "savegame\..\config" is handled as "config" and
    // not as something below savegame.
    if (!FoldDots(raw, relative)) {
        if (error) *error = "not redirected, the path leaves the game folder: " + path;
        return false;
    }
    // Nothing is left when the path folds back to the game folder itself, as "savegame\.." does.
    if (relative.empty()) return false;
    fs::path target = StorageFor(roots, relative);
    if (target.empty()) return false;
    fs::path source = roots.game / ToPath(relative);
    bool voices = IsVoicesIndex(roots, relative);

    // In each case a break means that the target is used, and returning false leaves the access in
    // the game folder.
    switch (op) {
        case PathOp::Read:
        case PathOp::RenameSource:
            if (Exists(target)) {
                // The old name of a rename is gone afterwards: keep the game's copy hidden.
                if (op == PathOp::RenameSource && !voices && Exists(source))
                    MarkDeleted(roots, relative);
                break;
            }
            // A deleted file still maps to its target, which does not exist, so the read fails
            // there and does not find the game's copy.
            if (voices || IsDeleted(roots, relative)) break;
            return false;
        case PathOp::Modify:
            // Copy on first change: the redirected file starts with the game's content. After a
            // deletion it must not, or the old content would come back.
            if (!Exists(target) && Exists(source) && !voices && !IsDeleted(roots, relative)) {
                if (!MakeParents(target, error)) return false;
                CopyIn(source, target, error);
            }
            break;
        case PathOp::Create:
        case PathOp::MakeDirectory:
            if (!MakeParents(target, error)) return false;
            // Cleared only once the parent folders exist, so a failed creation leaves an earlier
            // deletion in force.
            ClearDeleted(roots, relative);
            break;
        case PathOp::Find: {
            std::string name = target.filename().native();
            bool pattern = name.find_first_of("*?") != std::string::npos;
            // A name with wildcards cannot be looked up itself, so its folder decides. Markers
            // stand for single names and are therefore not consulted for a pattern.
            if (Exists(pattern ? target.parent_path() : target)) break;
            if (voices || (!pattern && IsDeleted(roots, relative))) break;
            return false;
        }
        case PathOp::Delete:
        default:
            // The default label shares this block, so the test of op keeps an unknown operation
            // from copying or marking; it simply maps to the target.
            if (op == PathOp::Delete && !voices && Exists(source) && !IsDeleted(roots, relative)) {
                // The game sees its own copy until it is deleted: bring it across so the delete
                // succeeds in the redirected place, and remember that it is gone.
                if (!Exists(target) && MakeParents(target, error)) CopyIn(source, target, error);
                MarkDeleted(roots, relative);
            }
            break;
    }
    mapped = PathToUtf8(target);
    return true;
}

}  // namespace mb
