// Semantic versions (SemVer 2.0.0) with surrounding whitespace and one leading v or V allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::update {

struct SemanticVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::string build;

    std::string CoreString() const;
    std::string ToString() const;
    // -1, 0 or +1 by SemVer precedence; build metadata takes no part.
    static int Compare(const SemanticVersion& a, const SemanticVersion& b);
};

std::optional<SemanticVersion> ParseVersion(std::string_view text);

}  // namespace qrv::update
