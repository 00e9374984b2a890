// The launcher's view of the game-finding and import side, over the catalogue, validation,
// discovery and import of the installation modules.
#pragma once
#include "launcher/mb/game_library.h"

namespace mb::entry {

class InstallLibrary : public games::Library {
public:
    std::vector<games::Release> KnownVersions() override;
    games::InstallCheck ValidateInstalled(const std::filesystem::path& folder) override;
    games::SearchResult Discover(const std::filesystem::path& path,
                                 const games::SearchOptions& options) override;
    games::ImportResult Import(const games::Candidate& candidate,
                               const std::filesystem::path& destination,
                               const games::ImportProgress& progress,
                               const std::function<bool()>& cancel_requested) override;
};

}  // namespace mb::entry
