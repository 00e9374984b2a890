// The sidebar's page icons and the sponsor heart: embedded SVG drawings rasterised on demand
// into square white pictures whose alpha is the drawing's coverage.
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/mb/launcher_app.h"

namespace mb {

std::vector<uint8_t> RasterizeIcon(const unsigned char* bytes, uint64_t length, float fill,
                                   int edge);
std::vector<uint8_t> RenderPageIcon(PageId page, int edge);
std::vector<uint8_t> RenderSponsorHeart(int edge);

}  // namespace mb
