// Finds store installers among files in a folder or on a disc, and expands the game files of
// the installers found into one private temporary folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install/discovery/discovery_model.h"
#include "install/media/disc_image.h"
#include "install/media/inno_setup.h"

namespace mb {

struct InnoInstaller {
    std::string name;  // file name in a folder, or the full path inside a disc
    std::unique_ptr<InnoSetup> setup;
};

// At most 16 installers; `error` receives the first refusal ("<name>: <reason>"), if any.
std::vector<InnoInstaller> FindInstallers(const std::vector<std::filesystem::path>& paths,
                                          std::string& error);
std::vector<InnoInstaller> FindInstallers(const std::shared_ptr<const DiscImage>& image,
                                          std::string& error);

// One subfolder per installer holding its game files; empty with the reason in
// result.message, or on a cancel (result.cancelled, no message).
std::shared_ptr<const ImportMedia> ExpandInstallers(const std::filesystem::path& chosen,
                                                    const std::vector<InnoInstaller>& installers,
                                                    const DiscoveryOptions& options,
                                                    DiscoveryResult& result);

namespace media {

// True for names of at least 5 bytes ending in ".exe", ignoring ASCII case.
bool IsExecutableName(const std::string& name);

// Opens slice files that lie directly in the folder, in any letter case, never through links.
InnoSliceOpener FolderSliceOpener(const std::filesystem::path& folder);

// Opens slice files next to an installer inside a disc image (prefix ends in "/" or is empty).
InnoSliceOpener DiscSliceOpener(std::shared_ptr<const DiscImage> image, const std::string& prefix);

}  // namespace media

}  // namespace mb
