// The words for a search result: state labels, candidate titles and locations, and the
// explanation shown when nothing can be imported.
#pragma once

#include <string>
#include <vector>

#include "install/discovery/discovery_model.h"

namespace mb {

// The Ready candidates in result order; none when the search was cancelled.
std::vector<const Candidate*> ReadyCandidates(const DiscoveryResult& result);
const char* StateLabel(CandidateState state);
std::string CandidateLocation(const Candidate& candidate);
std::string CandidateTitle(const Candidate& candidate);
std::string DescribeNoInstallation(const DiscoveryResult& result);

}  // namespace mb
