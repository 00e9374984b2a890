/*
 * Turns one finding of a folder search into a candidate with a state and an explanation. Evaluate
 * works out which folders, patch and disc image belong together, has ValidateRoots check them, and
 * translates the result into the player's message. NearestFirst ranks patches and images, so the
 * closest patch is used and closer images are tried first. DosboxCdMount serves just the
 * explanation of missing CD files and has no effect on the state.
 */
#include "install/discovery/candidates.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "host/platform/paths.h"
#include "install/discovery/path_keys.h"
#include "install/media/path_rules.h"
#include "install/versions/resolve_no_case.h"
#include "install/versions/validation.h"

namespace mb::discovery {

namespace fs = std::filesystem;

namespace {

// A mount command after this many lines is not found.
constexpr int kMaxConfLines = 600;
// A configuration line longer than this is cut: a mount line is short, and a file without line
// breaks must not be read into memory whole.
constexpr size_t kMaxConfLine = 4096;

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Measures how far a check is from a complete installation, for comparing disc images. Reason 0
// ranks worst whatever its lists hold, so a check with another reason replaces it; 2 wrong and 3
// missing files count as 5.
uint64_t Problems(const InstallCheck& check) {
    if (check.reason() == 0) return std::numeric_limits<uint64_t>::max();
    return check.wrong_files().size() + check.missing_files().size();
}

// Only the text is lowered, so the prefix must be passed in lower case. A text shorter than the
// prefix does not match.
bool StartsNoCase(const std::string& text, const std::string& prefix) {
    return media::AsciiLower(text.substr(0, prefix.size())) == prefix;
}

std::string UpperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

// Reads one line of at most kMaxConfLine bytes; the rest of a longer line is skipped.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    // Tells an empty line from the end of the file: both leave line empty, but the first returns
    // true. A last line without a line break also counts as a line.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < kMaxConfLine) line.push_back(static_cast<char>(c));
    }
    return any;
}

std::string MountIn(const fs::path& conf) {
    std::FILE* file = std::fopen(conf.c_str(), "rb");
    if (!file) return {};
    std::string line, target;
    for (int n = 0; n < kMaxConfLines && target.empty() && ReadLine(file, line); ++n) {
        // The lowered copy serves for matching the command; the target is cut from the original
        // line and keeps its case. The command must begin at the first column.
        std::string lower = media::AsciiLower(line);
        size_t skip = 0;
        if (lower.rfind("imgmount d ", 0) == 0)
            skip = 11;
        else if (lower.rfind("mount d ", 0) == 0)
            skip = 8;
        else
            continue;
        // For imgmount d "C:\mb.iso" -t iso, skip is 11, the opening quote is passed over, and the
        // target ends before the closing quote: C:\mb.iso. The carriage return is a delimiter too,
        // so files with CRLF line ends work.
        size_t from = line.find_first_not_of("\t \"", skip);
        if (from == std::string::npos) continue;
        size_t to = line.find_first_of("\t\n\r \"", from);
        target = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    std::fclose(file);
    return target;
}

}  // namespace

std::string DosboxCdMount(const fs::path& folder, const fs::path& root) {
    fs::path q = folder;
    while (Within(q, root)) {
        std::error_code ec;
        // With the error code overload, a folder that cannot be read is passed over instead of
        // throwing, and the climb goes on with its parent.
        fs::directory_iterator it(q, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (media::AsciiLower(PathToUtf8(p.extension())) != ".conf") continue;
            std::error_code st;
            if (!fs::is_regular_file(p, st)) continue;
            // A link is followed only while its target stays inside the selection.
            if (fs::is_symlink(fs::symlink_status(p, st)) && !Within(Canonical(p), root)) continue;
            std::string target = MountIn(p);
            if (!target.empty()) return target;
        }
        fs::path up = q.parent_path();
        // The parent of a file system root is that root itself, so this ends a climb that can go
        // no higher.
        if (up == q) break;
        q = up;
    }
    return {};
}

std::vector<fs::path> NearestFirst(std::vector<fs::path> paths, const fs::path& reference) {
    // Counts the leading path parts that a file's folder shares with the reference, ignoring ASCII
    // case. For the reference /games/mb, a file in /games/mb/PATCH scores 3 (the root, games, mb)
    // and one in /games scores 2, so the first sorts ahead. Equal counts are decided by
    // IsPathInside, and remaining ties keep their input order.
    auto key = [&](const fs::path& q) {
        fs::path d = q.parent_path();
        size_t n = 0;
        auto a = d.begin(), b = reference.begin();
        for (; a != d.end() && b != reference.end(); ++a, ++b) {
            if (media::AsciiLower(PathToUtf8(*a)) != media::AsciiLower(PathToUtf8(*b))) break;
            ++n;
        }
        return std::make_pair(n, IsPathInside(reference, d));
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const fs::path& x, const fs::path& y) {
        auto kx = key(x), ky = key(y);
        if (kx.first != ky.first) return kx.first > ky.first;
        return kx.second && !ky.second;
    });
    return paths;
}

bool HasHardDiskPart(const fs::path& folder) {
    std::error_code ec;
    // symlink_status does not follow links, so a CONFIG link counts even when its target is gone.
    if (fs::exists(fs::symlink_status(ResolveNoCase(folder, "CONFIG"), ec))) return true;
    return IsFolder(ResolveNoCase(folder, "DATA"));
}

Candidate Evaluate(const Finding& f, const fs::path& root, const Media& media,
                   const fs::path& image) {
    Candidate k;
    k.root = f.path;
    // An image is placed by the folder that holds it. With the root /games, the folder /games/a/mb
    // has depth 2, the image /games/a/x.iso has depth 1, and the root itself, whose relative path
    // is ".", has depth 0.
    fs::path g = image.empty() ? f.path : f.path.parent_path();
    int depth = 0;
    for (const fs::path& part : g.lexically_relative(root))
        if (!part.empty() && part != ".") ++depth;
    k.depth = depth;

    // The order matters: signs of an installed game outrank is_cd, so a folder with both is not
    // treated as CD only. A folder that merely has a CD part counts as CD only when it lacks
    // CONFIG and DATA.
    if (!image.empty())
        k.cd_only = true;
    else if (f.has_exe || f.is_demo || f.has_start_file || !f.patched_exe.empty())
        k.cd_only = false;
    else if (f.is_cd)
        k.cd_only = true;
    else if (f.has_cd)
        k.cd_only = !HasHardDiskPart(f.path);

    if (image.empty()) {
        if (f.is_cd) {
            k.cd_root = f.path;
        } else {
            // Collects the CD folders from the finding up to the search root, nearest first. The
            // nearest one with DATA wins, then the nearest of all; with none, the finding's own CD
            // path is kept so that the message can name where the data was expected.
            std::vector<fs::path> noted;
            fs::path q = f.path;
            while (Within(q, root)) {
                fs::path cd = ResolveNoCase(q, "CD");
                if (IsFolder(cd)) noted.push_back(cd);
                fs::path up = q.parent_path();
                if (up == q) break;
                q = up;
            }
            auto with_data = std::find_if(noted.begin(), noted.end(), [](const fs::path& cd) {
                return IsFolder(ResolveNoCase(cd, "DATA"));
            });
            k.cd_root = with_data != noted.end() ? *with_data
                        : !noted.empty()         ? noted.front()
                                                 : ResolveNoCase(f.path, "CD");
        }
    }

    InstallRoots roots(image.empty() ? k.root : k.root.parent_path(), k.cd_root);
    roots.cd_only = k.cd_only;
    roots.image = k.cd_image = image;
    std::vector<fs::path> patches = NearestFirst(media.patches, k.root);
    if (!patches.empty()) k.patch = roots.patch = patches.front();
    k.check = ValidateRoots(roots);

    // Images are tried for an invalid candidate that has a hard disk part. The folders and patch
    // stay the same and only the image changes. A result with 3 problems replaces one with 5, but
    // an equal count does not, so ties stay with the earlier result. The first valid check ends
    // the search.
    if (!k.check.valid() && !k.cd_only) {
        for (const fs::path& candidate_image : NearestFirst(media.images, k.root)) {
            if (k.check.valid()) break;
            roots.image = candidate_image;
            InstallCheck check = ValidateRoots(roots);
            if (check.valid() || Problems(check) < Problems(k.check)) {
                k.check = std::move(check);
                k.cd_image = candidate_image;
            }
        }
    }
    // A valid installation that does not need the patch should not report one; an invalid
    // candidate keeps the patch that was tried.
    if (k.check.valid() && !k.check.uses_patch()) k.patch.clear();

    const InstallCheck& c = k.check;
    const std::string demo = "A Mirebrook demo or sample, not the full game.";
    if (c.valid()) {
        k.state = CandidateState::Ready;
    } else if (c.reason() == 1) {
        k.state = f.is_demo ? CandidateState::Demo : CandidateState::Incompatible;
        k.detail = f.is_demo
                       ? demo
                       : "Executable found, but no supported release uses it: " + c.summary() + ".";
    } else if (c.reason() == 2) {
        k.state = CandidateState::NotSupported;
        k.detail = c.summary();
    } else if (c.reason() == 3) {
        // The test for a nonempty list is needed because all_of is true for an empty one. A single
        // wrong file, or a missing file outside patch/, makes the candidate Incomplete instead.
        bool only_patch =
            c.wrong_files().empty() && !c.missing_files().empty() &&
            std::all_of(c.missing_files().begin(), c.missing_files().end(),
                        [](const std::string& p) { return StartsNoCase(p, "patch/"); });
        if (only_patch) {
            k.state = CandidateState::PatchMissing;
            k.detail = UpperFirst(
                c.summary() +
                ". Put Harrowind's 1.2 patch (MB_P12.ZIP) in the selected folder and remove "
                "any other copy in PATCH.");
        } else {
            k.state = CandidateState::Incomplete;
            std::string detail = UpperFirst(c.summary());
            if (std::any_of(c.missing_files().begin(), c.missing_files().end(),
                            [](const std::string& p) { return StartsNoCase(p, "cd/"); })) {
                detail += ". The CD data was not found in " + PathToUtf8(k.cd_root);
                if (!media.images.empty()) {
                    detail += ", and none of the " + std::to_string(media.images.size()) +
                              " disc image(s) in the selection holds this edition's CD";
                } else {
                    // The DOSBox configuration is searched when the selection has no disc images,
                    // to tell the player where the CD was mounted from.
                    std::string target = DosboxCdMount(f.path, root);
                    if (!target.empty())
                        detail += ": the DOSBox configuration mounts the CD as " + target +
                                  ", which is not in the folder";
                }
            }
            k.detail = detail + ".";
        }
    } else if (f.is_demo) {
        // Reached when the check is invalid with a reason other than 1, 2 or 3; the finding's own
        // flags then decide the message.
        k.state = CandidateState::Demo;
        k.detail = demo;
    } else if (f.patched_exe.empty()) {
        k.state = CandidateState::NoExecutable;
        k.detail =
            "Game files without a Mirebrook executable (MB.EXE, CD\\DATA\\MB.EXE or "
            "PATCH\\MB_V12.EXE).";
    } else {
        k.state = CandidateState::NoExecutable;
        k.detail = "Found " + PathToUtf8(f.patched_exe) +
                   " outside a PATCH folder inside the selection. Select the folder that holds "
                   "PATCH, DATA and CD.";
    }
    return k;
}

}  // namespace mb::discovery
