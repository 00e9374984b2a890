/*
 * Turns a selected path into a DiscoveryResult. DiscoverInstallations checks the path and passes a
 * folder to DiscoverFolder; a ZIP, installer or image is opened or expanded first, and files
 * expanded from a ZIP or installer are searched as a nested folder whose result Adopt merges into
 * the outer one. DiscoverFolder runs the Scanner, evaluates its findings, then the disc images,
 * and turns to installers only when no candidate is Ready. An expanded folder lives only while
 * some holder shares its `folder` pointer, so candidates found in one must carry its ImportMedia.
 */
#include "install/discovery/discover.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "host/platform/paths.h"
#include "install/discovery/candidates.h"
#include "install/discovery/path_keys.h"
#include "install/discovery/scanner.h"
#include "install/media/repack_disc.h"
#include "install/media/temporary_media.h"
#include "install/versions/official_patch.h"

namespace mb {

namespace fs = std::filesystem;
using namespace discovery;

namespace {

constexpr uint64_t kRepackCabinetSize = 398926068;
const char kReadFailed[] =
    "Cannot read the selected game file. Check available memory and disk space.";
const char kStore[] = "GOG";

bool Cancelled(const DiscoveryOptions& options) {
    return options.cancelled && options.cancelled();
}

void Report(const DiscoveryOptions& options, uint32_t folders, const fs::path& path) {
    if (options.progress) options.progress({folders, path, 0, 0});
}

// With check_size the cabinet must also have exactly the expected byte count. The folder search
// asks for that, while an image selected directly is accepted on the file names alone.
bool IsRepack(const DiscImage& image, bool check_size) {
    const DiscEntry* cab = image.Find("SETUP/DATA1.CAB");
    return !image.Find("DATA/MB.EXE") && image.Find("SETUP/MIREBROOK.MSI") && cab &&
           (!check_size || cab->size == kRepackCabinetSize);
}

// The sort is stable, so candidates with equal depth and root keep the order in which they were
// found.
void Sort(DiscoveryResult& result) {
    std::stable_sort(result.candidates.begin(), result.candidates.end(), CandidateBefore);
}

}  // namespace

namespace discovery {

// Depth decides before the name: "z" at depth 1 comes before "a" at depth 2.
bool CandidateBefore(const Candidate& a, const Candidate& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    return PathToUtf8(a.root) < PathToUtf8(b.root);  // byte order, shorter first on a tie
}

std::string ContentKey(const DiscImage& image) {
    std::string key = image.label;
    for (const DiscEntry& e : image.entries) key += "\n" + e.path + "|" + std::to_string(e.size);
    return key;
}

// Replaces every occurrence of the folder path. With folder /tmp/x and source /g/a.zip, the text
// "/tmp/x/GAME" becomes "/g/a.zip/GAME".
std::string WithOriginal(std::string text, const std::shared_ptr<const ImportMedia>& media) {
    if (!media || !media->folder) return text;
    std::string from = PathToUtf8(*media->folder), to = PathToUtf8(media->source);
    // An empty `from` would match at every position without moving `at` forward, and the loop
    // below would never end.
    if (from.empty() || text.empty() || text.size() < from.size()) return text;
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t hit = text.find(from, at);
        if (hit == std::string::npos) break;
        out.append(text, at, hit - at);
        out += to;
        // The search goes on behind the match in the source text, not in the output, so a
        // replacement that itself contains the folder path is not replaced again.
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// A message already in the outer result wins over the nested one, cancellation is only ever
// switched on, and the folder counts add up. The nested missing and limit flags and its counts of
// unreadable folders and links are not carried over.
void Adopt(DiscoveryResult& result, DiscoveryResult nested,
           const std::shared_ptr<const ImportMedia>& media, const fs::path& selected) {
    if (result.message.empty()) result.message = WithOriginal(nested.message, media);
    if (nested.cancelled) result.cancelled = true;
    result.folders_searched += nested.folders_searched;
    for (Candidate& k : nested.candidates) {
        // Such a candidate comes from media expanded inside this one, for example a repack image
        // found in a ZIP. It must keep its own inner folder alive, but its source becomes what the
        // player selected. A new object is built because the shared one is const.
        if (k.media) {
            auto moved = std::make_shared<ImportMedia>();
            moved->source = selected;
            moved->folder = k.media->folder;
            k.media = moved;
            k.detail = WithOriginal(std::move(k.detail), k.media);
        } else {
            k.media = media;
        }
        // The detail can also name the outer folder, so this second pass runs for candidates with
        // inner media too.
        k.detail = WithOriginal(std::move(k.detail), media);
        result.candidates.push_back(std::move(k));
    }
}

}  // namespace discovery

// `text` is what FindInstallers reported. It becomes the message only where nothing better exists:
// no earlier message and no candidate found.
void SearchInstallers(DiscoveryResult& result, std::vector<InnoInstaller>& installers,
                      const fs::path& selected, const DiscoveryOptions& options,
                      const std::string& text) {
    if (installers.empty()) {
        if (result.message.empty() && result.candidates.empty()) result.message = text;
        return;
    }
    // Receives only the outcome of the expansion. Its message is used when no media came back.
    DiscoveryResult nested;
    std::shared_ptr<const ImportMedia> media =
        ExpandInstallers(selected, installers, options, nested);
    if (nested.cancelled) result.cancelled = true;
    if (media) {
        DiscoveryOptions inner = options;
        // Keeps installers found among the expanded files from being expanded in turn, so the
        // recursion through DiscoverFolder ends here.
        inner.allow_installers = false;
        // The result may already hold candidates that are not Ready, so only growth beyond this
        // count shows that the installer contained something.
        size_t before = result.candidates.size();
        Adopt(result, DiscoverFolder(*media->folder, inner, true), media, selected);
        if (result.message.empty() && !result.cancelled && result.candidates.size() == before)
            result.message = !text.empty() ? text : "The installer does not contain Mirebrook.";
    } else if (result.message.empty()) {
        result.message = nested.message;
    }
}

DiscoveryResult DiscoverFolder(const fs::path& folder, const DiscoveryOptions& options,
                               bool from_media) {
    DiscoveryResult result;
    result.path = folder;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        result.missing = true;
        return result;
    }
    // The scanner tests whether link targets lie inside this root by comparing canonical paths, so
    // the root has to be canonical as well.
    fs::path root = Canonical(folder);
    Scanner scanner(root, options, result);
    scanner.Run();
    if (result.cancelled) return result;

    // In expanded media a cue sheet that cannot be opened ends the search with its message. In a
    // folder the player selected, the same image is just skipped further down.
    if (from_media) {
        for (const fs::path& p : scanner.images) {
            if (!IsCueSheet(p)) continue;
            std::string message;
            if (!DiscImage::Open(p, &message)) {
                result.message = message;
                return result;
            }
        }
    }

    Media media;
    // A patch source counts only when it loads and holds as many files as kPatchNames lists.
    if (options.find_patch)
        for (const fs::path& p : scanner.patches) {
            auto patch = OfficialPatch::Load(p);
            if (patch && patch->files.size() == kPatchNames.size()) media.patches.push_back(p);
        }
    // Runs parallel to media.images: the key at an index belongs to the image at the same index.
    // The key comes from the opened image's path, which can differ from `p`.
    std::vector<std::string> image_keys;
    for (const fs::path& p : scanner.images) {
        auto image = DiscImage::Open(p);
        if (!image) continue;
        std::string key = KeyOf(image->path);
        auto at = std::find(image_keys.begin(), image_keys.end(), key);
        if (at == image_keys.end()) {
            image_keys.push_back(key);
            media.images.push_back(p);
        } else if (IsCueSheet(p)) {
            media.images[static_cast<size_t>(at - image_keys.begin())] = p;
        }
    }

    // The pointers refer to elements of scanner.findings, which must not be changed while they are
    // in use.
    std::vector<const Finding*> findings;
    for (const auto& [key, f] : scanner.findings) findings.push_back(&f);
    for (const Finding* f : findings) {
        // A finding is dropped when a higher-ranked one lies above or below it. A rank 2 finding
        // in /g/mb hides a rank 0 one in /g/mb/disc and a rank 1 one in /g. Findings of equal rank
        // both stay.
        bool hidden = std::any_of(findings.begin(), findings.end(), [&](const Finding* g) {
            return g != f && Rank(*g) > Rank(*f) &&
                   (IsPathInside(g->path, f->path) || IsPathInside(f->path, g->path));
        });
        if (hidden) continue;
        if (Cancelled(options)) {
            result.cancelled = true;
            return result;
        }
        Report(options, result.folders_searched, f->path);
        result.candidates.push_back(Evaluate(*f, root, media, {}));
    }
    // These CD folders are listed as discs in their own right, without the rank comparison above.
    if (options.list_cds)
        for (const fs::path& p : scanner.cd_folders) {
            Finding f;
            f.path = p;
            f.is_cd = true;
            result.candidates.push_back(Evaluate(f, root, media, {}));
        }

    // Holds the contents of discs that Ready candidates already use, so that the same disc is not
    // offered again as an image. With list_cds the set starts empty and those discs are listed
    // too.
    std::set<std::string> known;
    if (!options.list_cds)
        for (const Candidate& k : result.candidates)
            if (k.state == CandidateState::Ready && !k.cd_image.empty())
                if (auto image = DiscImage::Open(k.cd_image)) known.insert(ContentKey(*image));

    bool repack_allowed = options.expand_repack;
    for (const fs::path& p : media.images) {
        auto image = DiscImage::Open(p);
        if (!image) continue;
        if (repack_allowed && IsRepack(*image, true)) {
            auto expanded = ExpandRepack(image, *image->Find("SETUP/DATA1.CAB"), options, result);
            if (result.cancelled) return result;
            // One expansion attempt is made per folder search, and a failed one uses it up as
            // well.
            repack_allowed = false;
            if (expanded) {
                auto media_held = std::make_shared<ImportMedia>();
                media_held->source = p;
                media_held->folder = expanded->folder;
                Finding f;
                // From here the expanded data.iso stands for the repack, evaluated without the
                // images and patches found in the searched folder.
                f.path = *expanded->folder / "data.iso";
                Candidate k = Evaluate(f, *expanded->folder, Media{}, f.path);
                k.media = media_held;
                result.candidates.push_back(std::move(k));
            }
            continue;
        }
        // The insert comes last in the test, so only images with the game executable enter the
        // set, and of several with equal contents the first is evaluated.
        if (image->Find("DATA/MB.EXE") && known.insert(ContentKey(*image)).second) {
            if (Cancelled(options)) {
                result.cancelled = true;
                return result;
            }
            Finding f;
            f.path = p;
            result.candidates.push_back(Evaluate(f, root, media, p));
        }
    }

    bool ready = std::any_of(result.candidates.begin(), result.candidates.end(),
                             [](const Candidate& k) { return k.state == CandidateState::Ready; });
    if (!ready && options.allow_installers) {
        std::string text;
        std::vector<InnoInstaller> installers = FindInstallers(scanner.installers, text);
        for (const fs::path& p : media.images) {
            auto image = DiscImage::Open(p);
            // Images that hold the game itself were dealt with in the loop above.
            if (!image || image->Find("DATA/MB.EXE")) continue;
            for (InnoInstaller& i : FindInstallers(image, text)) {
                // Shows where the installer lies, as in "disc.iso/setup.exe".
                i.name = PathToUtf8(p.filename()) + "/" + i.name;
                installers.push_back(std::move(i));
            }
        }
        SearchInstallers(result, installers, root, options, text);
        // A cancelled search returns its candidates unsorted, in the order they were found.
        if (result.cancelled) return result;
    }
    Sort(result);
    return result;
}

DiscoveryResult DiscoverInstallations(const fs::path& selected, const DiscoveryOptions& options) {
    DiscoveryResult result;
    result.path = selected;
    std::error_code ec;
    fs::file_status status = fs::status(selected, ec);
    if (selected.empty() || ec || !fs::exists(status)) {
        result.missing = true;
        return result;
    }
    // This has to look at the path as selected, because Canonical below resolves links and would
    // hide them.
    if (HasLinkComponent(selected)) {
        result.message = "Select the original game files instead of a link.";
        return result;
    }
    if (fs::is_directory(status)) {
        try {
            return DiscoverFolder(selected, options, false);
        } catch (const std::exception&) {
            result.message = kReadFailed;
            return result;
        }
    }
    fs::path chosen = Canonical(selected);
    std::string ext = NameOf(chosen.extension());
    bool is_image =
        ext == ".cue" || ext == ".iso" || ext == ".bin" || ext == ".inst" || ext == ".gog";
    bool is_zip = ext == ".zip";
    // Where installers are not allowed, an EXE falls through to the message that lists the
    // accepted file types.
    bool is_installer = ext == ".exe" && options.allow_installers;
    if (!fs::is_regular_file(chosen, ec) || !(is_image || is_zip || is_installer)) {
        result.message = std::string("Select an ISO, BIN, CUE or ZIP file, a ") + kStore +
                         " installer (EXE) or the game folder.";
        return result;
    }
    if (Cancelled(options)) {
        result.cancelled = true;
        return result;
    }
    try {
        if (is_zip) {
            auto media = ExpandGameZip(chosen, options, result);
            if (media) Adopt(result, DiscoverFolder(*media->folder, options, true), media, chosen);
            if (result.message.empty() && result.candidates.empty())
                result.message = "No complete Mirebrook installation or CD was found in the ZIP.";
            return result;
        }
        if (is_installer) {
            Report(options, 0, chosen);
            std::string text;
            std::vector<InnoInstaller> installers =
                FindInstallers(std::vector<fs::path>{chosen}, text);
            // When there is no installer but FindInstallers left a text, SearchInstallers turns
            // that text into the message.
            if (installers.empty() && text.empty())
                result.message =
                    std::string("This program is not a Mirebrook installer. Select the game's ") +
                    kStore + " installer, a CD image, a ZIP file or the game folder.";
            else
                SearchInstallers(result, installers, chosen, options, text);
            return result;
        }
        Report(options, 0, chosen);
        auto image = DiscImage::Open(chosen, &result.message);
        if (!image) return result;
        auto media = std::make_shared<ImportMedia>();
        media->source = chosen;
        std::shared_ptr<const ImportMedia> held = media;
        Finding f;
        f.path = chosen;
        // An image with the executable is evaluated as it is. A repack swaps both the finding and
        // the held media for the expanded ISO, and other images are searched for installers.
        if (!image->Find("DATA/MB.EXE")) {
            if (IsRepack(*image, false)) {
                auto expanded =
                    ExpandRepack(image, *image->Find("SETUP/DATA1.CAB"), options, result);
                if (!expanded) return result;
                auto replaced = std::make_shared<ImportMedia>();
                replaced->source = chosen;
                replaced->folder = expanded->folder;
                held = replaced;
                f.path = *expanded->folder / "data.iso";
            } else {
                std::string text;
                std::vector<InnoInstaller> installers;
                if (options.allow_installers) installers = FindInstallers(image, text);
                if (installers.empty() && text.empty())
                    result.message = "This image does not contain a Mirebrook CD or installer.";
                else
                    SearchInstallers(result, installers, chosen, options, text);
                return result;
            }
        }
        Candidate k = Evaluate(f, f.path.parent_path(), Media{}, f.path);
        k.media = held;
        result.candidates.push_back(std::move(k));
        return result;
    } catch (const std::exception&) {
        // An exception can come after some candidates were added; they are dropped so that the
        // message stands alone.
        result.candidates.clear();
        result.message = kReadFailed;
        return result;
    }
}

}  // namespace mb
