/*
 * Turns candidate states into short English labels and picks out the candidates that can be
 * imported as they are.
 */
#include "launcher/mb/game_library.h"

namespace mb::games {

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
    // Reached only for a value outside the enumeration. Leaving out a default case lets compilers
    // warn when a new state has no label.
    return "";
}

std::vector<Candidate> ReadyCandidates(const SearchResult& result) {
    std::vector<Candidate> ready;
    if (result.cancelled) return ready;
    // The copies share each candidate's media pointer, so an expanded temporary folder stays alive
    // after the search result is gone.
    for (const Candidate& c : result.candidates)
        if (c.state == CandidateState::Ready) ready.push_back(c);
    return ready;
}

}  // namespace mb::games
