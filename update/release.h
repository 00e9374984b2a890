// The latest-release document of the code host: release record, installability, assets and
// the two forms of a published SHA-256 digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/semantic_version.h"

namespace qrv::update {

struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
    std::string digest;
    int64_t size = 0;

    std::optional<std::string> sha256() const;
};

struct Release {
    std::string tag_name;
    SemanticVersion version;
    bool draft = false;
    bool prerelease = false;
    std::string html_url;
    std::vector<ReleaseAsset> assets;
};

std::optional<Release> ParseRelease(std::string_view text, std::string* error);
bool IsInstallableRelease(const Release& release);
std::optional<ReleaseAsset> FindAsset(const Release& release, std::string_view name);
std::optional<std::string> ParseSha256Digest(std::string_view text);
std::optional<std::string> ParseSha256File(std::string_view text);

}  // namespace qrv::update
