// The update banner: a small panel in the launcher's top-right corner drawn from the
// controller's snapshot every frame; it returns the action chosen in this frame.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/qrv/theme.h"
#include "update/update_controller.h"

namespace qrv::update {

enum class UpdateUiAction : int32_t {
    None = 0,
    Check = 1,
    Download = 2,
    Retry = 3,
    Install = 4,
    Cancel = 5
};

// Banner width for a viewport width at a scale.
float BannerWidth(float viewport_width, float scale);
// The percentage shown for a download fraction.
int DownloadPercent(float progress);
bool BannerVisible(const UpdateSnapshot& snapshot);

UpdateUiAction DrawUpdateBanner(const UpdateSnapshot& snapshot, const qrv::Theme& theme,
                                const qrv::Fonts& fonts);

}  // namespace qrv::update
