/*
 * Decides which catalogued release a set of roots holds, by looking files up through a SourceSet
 * and comparing sizes and digests. ValidateRoots works in stages and returns at the first that
 * gives an answer: a supported executable, an identified but unsupported one, CD data without a
 * recognised executable, an unknown executable, and finally nothing found. State gets 3, 2, 3 and
 * 1 in the first four and is left alone in the last, while ok can become true solely in the first.
 * The other entry points build the roots from a folder and go through ValidateRoots.
 */
#include "install/versions/validation.h"

#include <algorithm>
#include <limits>

#include "host/platform/ini_file.h"
#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/versions/catalogue.h"
#include "install/versions/resolve_no_case.h"
#include "install/versions/script_fixes.h"
#include "install/versions/source_set.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

// Outcome of comparing one release. Verified counts matching key files, and on_disk is the part of
// those that are plain files rather than image or memory data.
struct FileReport {
    std::vector<std::string> missing;
    std::vector<std::string> different;
    int verified = 0;
    int on_disk = 0;
};

struct Scored {
    const GameVersion* release = nullptr;
    const KeyFile* entry = nullptr;
    FileReport report;
};

// A path can stand both among the required and the key files, but is to be reported once.
void AddOnce(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

// Works for prefixes of exactly three lower-case characters, such as "cd/".
bool HasPrefixNoCase(const std::string& text, const char* prefix) {
    return text.size() >= 3 && media::AsciiLower(text.substr(0, 3)) == prefix;
}

// Checks on a key file go from cheap to costly: presence, size, digest, so a file of the wrong
// size is not hashed here. A catalogue size of 0 skips the size test, and an empty digest accepts
// the file without hashing.
FileReport CheckFiles(const GameVersion& release, SourceSet& sources) {
    FileReport report;
    for (const std::string& path : release.required)
        if (!sources.Exists(path)) AddOnce(report.missing, path);
    for (const KeyFile& key : release.key_files) {
        SourceFile file = sources.Find(key.path);
        if (!file.found) {
            AddOnce(report.missing, key.path);
        } else if (key.size > 0 && key.size != file.size) {
            AddOnce(report.different, key.path);
        } else if (key.sha256.empty() || sources.Hash(key.path) == key.sha256) {
            ++report.verified;
            if (file.plain()) ++report.on_disk;
        } else {
            AddOnce(report.different, key.path);
        }
    }
    return report;
}

bool MarkerPresent(const KeyFile& marker, SourceSet& sources) {
    SourceFile file = sources.Find(marker.path);
    return file.found && file.size == marker.size && sources.Hash(marker.path) == marker.sha256;
}

// A base release passes when none of its variants' marker files match; a variant passes when its
// own marker does. This keeps a base and its variant from both being accepted. The release must be
// a reference into the catalogue, not a copy, because it is recognised by address.
bool VariantOk(const GameVersion& release, SourceSet& sources) {
    for (const GameVersion& v : KnownVersions()) {
        if (v.variant_of.empty()) continue;
        bool itself = &v == &release;
        if (v.variant_of != release.id && !itself) continue;
        bool present = MarkerPresent(v.variant_marker, sources);
        if (present) return itself;
        if (itself) return false;
    }
    return true;
}

void Describe(const GameVersion& release, InstallCheck& check) {
    check.id = release.id;
    check.label = VersionLabel(release);
    check.version = release.version;
    check.prepared_version = release.prepared_version;
    check.edition = release.edition;
    check.text_language = release.text_language;
    check.voice_language = release.voice_language;
    check.exe = release.exe;
    check.run_as = release.run_as;
    check.code_sha256 = release.code_sha256;
}

// Call this after Describe: both set check.exe, and the path of the entry that matched must
// replace the one from the release. The real path is filled in just for a plain file, since image
// and patch data have none.
void ReportExecutable(const KeyFile& entry, SourceSet& sources, InstallCheck& check) {
    SourceFile file = sources.Find(entry.path);
    if (file.found && file.plain()) check.executable = file.path;
    check.exe = entry.path;
    check.exe_sha256 = sources.Hash(entry.path);
    if (file.found && file.entry) check.cd_from_image = true;
}

// With n = 2, the list a, b, c becomes "a, b and 1 more".
std::string Join(const std::vector<std::string>& list, size_t n) {
    std::string out;
    for (size_t i = 0; i < list.size() && i < n; ++i) out += (i ? ", " : "") + list[i];
    if (list.size() > n) out += " and " + std::to_string(list.size() - n) + " more";
    return out;
}

// The result keeps the order of the first list.
std::vector<std::string> Common(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
    std::vector<std::string> out;
    for (const std::string& x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) out.push_back(x);
    return out;
}

bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

InstallRoots RootsOf(const fs::path& folder) {
    return InstallRoots(folder, ResolveNoCase(folder, "CD"));
}

InstallCheck ValidateRoots(const InstallRoots& roots) {
    InstallCheck check;
    bool exists = roots.cd_only && (!roots.image.empty() || IsFolder(roots.cd));
    if (!exists && !IsFolder(roots.hard_disk)) {
        check.message = "the selected folder does not exist";
        return check;
    }
    SourceSet sources(roots);
    const std::vector<GameVersion>& releases = KnownVersions();

    std::vector<std::pair<const GameVersion*, const KeyFile*>> supported, unsupported;
    for (const GameVersion& release : releases) {
        const KeyFile* matched = nullptr;
        // The first matching executable in catalogue order is taken; the size is compared first to
        // avoid needless hashing.
        for (const KeyFile& entry : release.executables) {
            SourceFile file = sources.Find(entry.path);
            if (file.found && file.size == entry.size && sources.Hash(entry.path) == entry.sha256) {
                matched = &entry;
                break;
            }
        }
        if (!matched) continue;
        if (!roots.cd_only || sources.FromPatch(matched->path)) {
            SourceFile file = sources.Find(matched->path);
            // An executable that is not a plain file, such as one from the loaded patch, says
            // little about the data beside it. The release then needs more evidence: no key file
            // that differs and at least two verified ones on disk.
            if (!file.plain()) {
                FileReport report = CheckFiles(release, sources);
                if (!report.different.empty() || report.on_disk < 2) continue;
            }
        }
        if (!VariantOk(release, sources)) continue;
        (release.supported ? supported : unsupported).emplace_back(&release, matched);
    }

    if (!supported.empty()) {
        check.state = 3;
        std::vector<Scored> scored;
        // The first release with nothing missing or different ends the search; those before it are
        // kept for the message below.
        for (const auto& [release, entry] : supported) {
            FileReport report = CheckFiles(*release, sources);
            if (!report.missing.empty() || !report.different.empty()) {
                scored.push_back({release, entry, std::move(report)});
                continue;
            }
            Describe(*release, check);
            ReportExecutable(*entry, sources, check);
            for (const std::string& path : release->required) {
                if (sources.FromPatch(path)) check.official_patch_added = true;
                if (sources.FromImage(path)) check.cd_from_image = true;
            }
            check.hd_from_cd = roots.cd_only;
            std::vector<std::string> messages;
            for (const ScriptCheck& s : CheckScriptFixes(*release, sources)) {
                switch (s.state) {
                    case ScriptState::InPatch:
                        if (s.file.data) check.official_patch_added = true;
                        break;
                    case ScriptState::MadeFromRelease:
                        check.scripts_derived.push_back(s.fix->script);
                        break;
                    case ScriptState::UnknownRevision:
                        // An unknown script revision blocks play: its message makes ok false
                        // below, and a script that is known by name is listed as missing.
                        messages.push_back(s.message);
                        if (s.fix) check.missing.push_back("PATCH/" + s.fix->script);
                        break;
                    case ScriptState::InRelease:
                        break;
                }
            }
            // The prepared game starts as run_as: an installation that cannot provide it is
            // incomplete, not playable (for a CD release, the 1.2 executable of the patch).
            bool runnable = sources.Find(release->run_as).found;
            if (!runnable)
                AddOnce(check.missing, release->run_as);
            else if (sources.FromPatch(release->run_as))
                check.official_patch_added = true;
            // Script trouble is reported ahead of a missing run_as executable; either one keeps ok
            // false.
            if (!messages.empty())
                check.message = "the 1.2 script fixes cannot be made from this installation: " +
                                Join(messages, 2);
            else if (!runnable)
                check.message = "the installation is incomplete: " + Join(check.missing, 4);
            check.ok = messages.empty() && runnable;
            return check;
        }
        // No candidate is complete, so keep the closest, those with the highest count of verified
        // key files. If two tie, one missing X and Y and the other Y and Z, just Y is reported,
        // since that holds whichever release it is.
        int best = std::numeric_limits<int>::min();
        for (const Scored& s : scored) best = std::max(best, s.report.verified);
        std::vector<const Scored*> top;
        for (const Scored& s : scored)
            if (s.report.verified == best) top.push_back(&s);
        std::vector<std::string> missing = top[0]->report.missing,
                                 different = top[0]->report.different;
        for (size_t i = 1; i < top.size(); ++i) {
            missing = Common(missing, top[i]->report.missing);
            different = Common(different, top[i]->report.different);
        }
        check.missing = missing;
        check.different = different;
        // With a tie the release stays unnamed, as the files do not tell which it is; the
        // executable is still reported.
        if (top.size() == 1) Describe(*top[0]->release, check);
        ReportExecutable(*top[0]->entry, sources, check);
        std::string summary = Join(missing, 4);
        if (!missing.empty() && !different.empty()) summary += "; ";
        if (!different.empty()) summary += "different from the release: " + Join(different, 4);
        if (top.size() == 1) {
            check.message = !missing.empty() ? "the installation is incomplete: " + summary
                                             : "a required file does not match the release: " +
                                                   Join(different, 4);
        } else {
            check.message = "the " + supported[0].second->path +
                            " executable is supported, but the data matches none of the releases "
                            "that use it (" +
                            summary + ")";
        }
        return check;
    }

    if (!unsupported.empty()) {
        check.state = 2;
        Describe(*unsupported[0].first, check);
        ReportExecutable(*unsupported[0].second, sources, check);
        check.message = check.label + " identified: " + unsupported[0].first->note;
        return check;
    }

    // No known executable was accepted. Two verified plain files and no differing ones are enough
    // to recognise a supported release whose executable belongs on the CD; that executable then
    // heads the missing list unless CheckFiles already put it there.
    for (const GameVersion& release : releases) {
        if (!release.supported || !HasPrefixNoCase(release.exe, "cd/") ||
            !VariantOk(release, sources))
            continue;
        FileReport report = CheckFiles(release, sources);
        if (!report.different.empty() || report.on_disk < 2) continue;
        check.state = 3;
        Describe(release, check);
        check.missing = report.missing;
        if (std::find(check.missing.begin(), check.missing.end(), release.exe) ==
            check.missing.end())
            check.missing.insert(check.missing.begin(), release.exe);
        check.message = "the installation is incomplete: " + Join(check.missing, 4);
        return check;
    }

    std::vector<std::string> seen;
    for (const GameVersion& release : releases) {
        for (const KeyFile& entry : release.executables) {
            std::string lower = media::AsciiLower(entry.path);
            // Releases can share executable paths, so a path is tried once, ignoring case.
            if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
            seen.push_back(lower);
            if (HasPrefixNoCase(entry.path, "cd/")) continue;
            SourceFile file = sources.Find(entry.path);
            // Image and patch data are passed over, so the hash and size in the message describe a
            // file on disk.
            if (!file.found || !file.plain()) continue;
            check.state = 1;
            check.executable = file.path;
            check.exe_sha256 = sources.Hash(entry.path);
            check.message = "unsupported Mirebrook executable (SHA-256 " + check.exe_sha256 + ", " +
                            std::to_string(file.size) + " bytes)";
            return check;
        }
    }

    // In CD-only mode the message names the image if there is one, else the CD folder; otherwise
    // it names the hard-disk folder.
    fs::path named =
        roots.cd_only ? (!roots.image.empty() ? roots.image : roots.cd) : roots.hard_disk;
    check.message = "no Mirebrook executable (MB.EXE, CD\\DATA\\MB.EXE or PATCH\\MB_V12.EXE) in " +
                    PathToUtf8(named);
    return check;
}

InstallCheck ValidateSource(const fs::path& folder) {
    return ValidateRoots(RootsOf(folder));
}

// The manifest can only turn a good result into a bad one. It is read after the files pass, and if
// it cannot be loaded or has no version the result stands.
InstallCheck ValidateInstalled(const fs::path& folder) {
    InstallCheck check = ValidateRoots(RootsOf(folder));
    if (check.ok) {
        IniFile manifest;
        if (manifest.Load(folder / "install.ini")) {
            std::string version = manifest.Get("install", "version");
            // The manifest's version entry is compared with the catalogue id, not with the
            // release's version text.
            if (!version.empty() && version != check.id) {
                check.ok = false;
                check.message = "the installed version does not match its manifest";
            }
        }
    }
    return check;
}

}  // namespace mb
