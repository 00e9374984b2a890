// Small drawing helpers the report pages share: translated text in a colour and size.
#pragma once

#include <imgui.h>

#include <string>

#include "launcher/qrv/theme.h"

namespace mb::ui {

// Draws the text (already translated) wrapped at the window edge, in the font at px.
void Text(const qrv::Fonts& fonts, ImFont* face, float px, const ImVec4& colour,
          const std::string& text, bool wrapped = true);

}  // namespace mb::ui
