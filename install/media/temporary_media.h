// Private temporary folders for expanded media, the expanders' shared progress step, and the
// expansion of a selected game ZIP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "install/discovery/discovery_model.h"

namespace mb {

namespace media {

// A new owner-only folder "mirebrook-import-<n>-<n>" in the system's temporary directory,
// removed (with safety checks) when the last holder of the media's folder lets it go.
std::shared_ptr<ImportMedia> TemporaryMedia(const std::filesystem::path& source,
                                            DiscoveryResult& result);

// Reports progress and polls the cancel test; false once the search has been cancelled.
bool Report(const DiscoveryOptions& options, DiscoveryResult& result,
            const std::filesystem::path& path, uint64_t done, uint64_t total);

// Creates `path` for writing; refuses to replace anything that exists.
std::FILE* CreateExclusive(const std::filesystem::path& path);

}  // namespace media

// Expands a game ZIP (at most 1 GiB) into a private folder; empty on failure or cancel, with
// the reason in result.message (none for a cancel, which sets result.cancelled).
std::shared_ptr<const ImportMedia> ExpandGameZip(const std::filesystem::path& zip,
                                                 const DiscoveryOptions& options,
                                                 DiscoveryResult& result);

}  // namespace mb
