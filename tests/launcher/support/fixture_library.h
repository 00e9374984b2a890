// A stand-in for the game-finding and import side, over small fixture folders that the tests
// write: releases come from the catalogue override file (MIREBROOK_VERSIONS_FILE) or two
// built-in ones, an installation is a folder holding "fixture.game", a prepared edition a
// folder whose "install.ini" names its release.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/mb/game_library.h"

namespace mbtest {

class FixtureLibrary : public mb::games::Library {
   public:
    std::vector<mb::games::Release> KnownVersions() override;
    mb::games::InstallCheck ValidateInstalled(const std::filesystem::path& folder) override;
    mb::games::SearchResult Discover(const std::filesystem::path& path,
                                     const mb::games::SearchOptions& options) override;
    mb::games::ImportResult Import(const mb::games::Candidate& candidate,
                                   const std::filesystem::path& destination,
                                   const mb::games::ImportProgress& progress,
                                   const std::function<bool()>& cancel_requested) override;

    // Called before each copied file of an import with the import's cancel query (tests hold
    // an import here).
    std::function<void(const std::function<bool()>& cancelled)> before_copy;
    std::atomic<int> imports{0};
    std::string import_failure;  // non-empty: every import fails with this message
};

// Writes an installation the stand-in finds: a folder with "fixture.game" naming the release
// and its state ("ready", "incomplete", "demo") and a few game files.
void WriteFixtureInstallation(const std::filesystem::path& folder, const std::string& version,
                              const std::string& state = "ready");
// Writes a prepared edition folder as an import leaves it.
void WritePreparedEdition(const std::filesystem::path& folder, const std::string& version,
                          long long bytes);
// Writes a catalogue override file with the given "id=name" lines.
void WriteVersionsFile(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::string>>& releases);

}  // namespace mbtest
