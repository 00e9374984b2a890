// The game import: the player's installation becomes the prepared folder of one edition. Files
// are copied into a private work folder, the player's saves and CONFIG carried over, the
// manifest install.ini written and the copy validated before it replaces the previous folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "install/import/import_records.h"

namespace mb {

// (bytes copied so far, byte total, destination path of the file being copied)
using ImportProgress = std::function<void(int64_t, int64_t, const std::string&)>;
using ImportCancel = std::function<bool()>;

// The options that import a discovered candidate into the given prepared folder: its roots,
// CD, image, patch, CD-only flag and the media that keep its temporary files alive.
ImportOptions ImportOptionsFor(const Candidate& candidate,
                               const std::filesystem::path& destination);

// Blocks until the import has ended; every failure ends in the result.
ImportResult ImportGame(const ImportOptions& options, const ImportProgress& progress,
                        const ImportCancel& cancel);

}  // namespace mb
