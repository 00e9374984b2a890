// The repackaged edition's installer disc: its cabinet SETUP/DATA1.CAB holds DATA.RES, an image
// of the game's data disc, which is unpacked as "data.iso" into a private folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "install/discovery/discovery_model.h"
#include "install/media/disc_image.h"

namespace mb {

// The fixed layout of the one known cabinet, proven by the digests of input and output.
struct RepackLayout {
    uint64_t cabinet_size = 398926068;
    uint64_t first_block = 24324088;
    uint32_t blocks = 17207;
    uint64_t uncompressed = 563820816;
    uint64_t data_res_offset = 1007888;
    std::string cabinet_sha256;
    std::string data_res_sha256;
};

// The known release's layout. Its two digests come from a genuine copy of that release; none
// is built in, so until they are supplied every cabinet is refused as unrecognised.
const RepackLayout& KnownRepack();

std::shared_ptr<const ImportMedia> ExpandRepack(const std::shared_ptr<const DiscImage>& image,
                                                const DiscEntry& entry,
                                                const DiscoveryOptions& options,
                                                DiscoveryResult& result);

// The same over an explicit layout.
std::shared_ptr<const ImportMedia> ExpandRepack(const std::shared_ptr<const DiscImage>& image,
                                                const DiscEntry& entry,
                                                const DiscoveryOptions& options,
                                                DiscoveryResult& result,
                                                const RepackLayout& layout);

}  // namespace mb
