// The discovery driver: any path the player selects (a folder, a disc image, a ZIP archive,
// a store installer, the repack disc) is searched and every copy of the game in it is returned
// as an ordered list of candidates. Runs on the launcher's search worker; progress and
// cancellation pass through the options' callbacks only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/discovery/discovery_model.h"
#include "install/media/disc_image.h"
#include "install/media/installer_search.h"

namespace mb {

DiscoveryResult DiscoverInstallations(const std::filesystem::path& selected,
                                      const DiscoveryOptions& options);

// One folder: the selection, or a private folder that media were expanded into (from_media).
DiscoveryResult DiscoverFolder(const std::filesystem::path& folder, const DiscoveryOptions& options,
                               bool from_media);

void SearchInstallers(DiscoveryResult& result, std::vector<InnoInstaller>& installers,
                      const std::filesystem::path& selected, const DiscoveryOptions& options,
                      const std::string& text);

namespace discovery {

// Merges a nested search's result into the outer one.
void Adopt(DiscoveryResult& result, DiscoveryResult nested,
           const std::shared_ptr<const ImportMedia>& media, const std::filesystem::path& selected);
// The text with the media's temporary folder replaced by what the player selected.
std::string WithOriginal(std::string text, const std::shared_ptr<const ImportMedia>& media);
std::string ContentKey(const DiscImage& image);
bool CandidateBefore(const Candidate& a, const Candidate& b);

}  // namespace discovery

}  // namespace mb
