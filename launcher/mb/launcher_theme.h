// The launcher's accent colour and the theme built from it.
#pragma once

#include <imgui.h>

#include "launcher/qrv/theme.h"

namespace mb {

inline ImVec4 LauncherAccent() {
    return ImVec4(0.93f, 0.55f, 0.20f, 1.00f);
}
qrv::Theme LauncherTheme();

}  // namespace mb
