// The colours and font every modal dialog of the launcher pushes for its lifetime.
#pragma once

#include <imgui.h>

#include "launcher/qrv/theme.h"

namespace mb {

inline constexpr int kDialogColourCount = 17;

void PushDialogColours(const qrv::Theme& theme);
inline void PopDialogColours() {
    ImGui::PopStyleColor(kDialogColourCount);
}

}  // namespace mb
