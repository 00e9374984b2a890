/*
 * Turns a DiscoveryResult into text for the player and picks out the candidates that can be
 * imported, without changing the result. DescribeNoInstallation combines CandidateLocation,
 * StateLabel and the candidate's detail, then adds a line for each limit the search ran into. A
 * missing folder, a cancelled search or a message already set replaces that whole report, in this
 * order.
 */
#include "install/discovery/presentation.h"

#include <algorithm>

#include "host/platform/paths.h"

namespace mb {

// The pointers refer into result.candidates, so they are valid only while the result lives and its
// vector is unchanged.
std::vector<const Candidate*> ReadyCandidates(const DiscoveryResult& result) {
    std::vector<const Candidate*> out;
    if (result.cancelled) return out;
    for (const Candidate& c : result.candidates)
        if (c.state == CandidateState::Ready) out.push_back(&c);
    return out;
}

const char* StateLabel(CandidateState state) {
    switch (state) {
        case CandidateState::Ready:
            return "Ready";
        case CandidateState::Incomplete:
            return "Incomplete";
        case CandidateState::PatchMissing:
            return "Patch missing";
        case CandidateState::Incompatible:
            return "Incompatible";
        case CandidateState::NotSupported:
            return "Not supported";
        case CandidateState::NoExecutable:
            return "No executable";
        case CandidateState::Demo:
            return "Demo";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state lacks a label.
    return "";
}

std::string CandidateTitle(const Candidate& candidate) {
    // A known release label wins over the state, so even an incomplete copy is shown under its
    // release.
    if (!candidate.check.release_label().empty()) return candidate.check.release_label();
    switch (candidate.state) {
        case CandidateState::Incompatible:
            return "Unrecognised Mirebrook executable";
        case CandidateState::NoExecutable:
            return "Mirebrook files without an executable";
        case CandidateState::Demo:
            return "Mirebrook demo or sample";
        default:
            return "Unidentified Mirebrook installation";
    }
}

// For expanded media the player sees the selected file instead of the temporary folder. Source
// /g/a.zip, folder /tmp/x and root /tmp/x/GAME give "/g/a.zip > GAME".
std::string CandidateLocation(const Candidate& candidate) {
    if (!candidate.media || !candidate.media->folder) return PathToUtf8(candidate.root);
    std::string out = PathToUtf8(candidate.media->source);
    std::string relative = PathToUtf8(candidate.root.lexically_relative(*candidate.media->folder));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Nothing is added when the root is the media folder itself ("."), lies outside it ("..") or
    // is the data.iso expanded from a repack.
    if (!relative.empty() && relative != "." && relative.rfind("..", 0) != 0 &&
        relative != "data.iso")
        out += " > " + relative;
    return out;
}

std::string DescribeNoInstallation(const DiscoveryResult& result) {
    if (result.missing) return "The selected folder does not exist.";
    if (result.cancelled) return "The search was cancelled.";
    if (!result.message.empty()) return result.message;
    std::vector<std::string> lines;
    if (result.candidates.empty()) {
        lines.push_back("No Mirebrook executable (MB.EXE or MB_V12.EXE) was found in " +
                        PathToUtf8(result.path) + " or its subfolders (" +
                        std::to_string(result.folders_searched) +
                        " folders searched, up to 5 levels deep).");
    } else {
        // At most six candidates are spelled out: eight give six lines and "and 2 more folders".
        for (size_t i = 0; i < result.candidates.size() && i < 6; ++i) {
            const Candidate& c = result.candidates[i];
            lines.push_back(CandidateLocation(c) + ": " + StateLabel(c.state) + ". " + c.detail);
        }
        if (result.candidates.size() > 6)
            lines.push_back("and " + std::to_string(result.candidates.size() - 6) +
                            " more folders with Mirebrook files.");
    }
    if (result.unreadable_folders)
        lines.push_back(std::to_string(result.unreadable_folders) +
                        " folder(s) could not be read (access denied), so they were not searched.");
    if (result.depth_limited)
        lines.push_back(
            "The search stops 5 levels below the selected folder; deeper folders were not "
            "searched.");
    if (result.folder_limited)
        lines.push_back(
            "The search stopped after 20000 folders. Select a folder closer to the game.");
    if (result.skipped_links)
        lines.push_back(std::to_string(result.skipped_links) +
                        " link(s) leaving the selected folder were not followed.");
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

}  // namespace mb
