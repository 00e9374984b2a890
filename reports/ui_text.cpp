/*
 * Draws one run of text whose font, size, colour and wrapping end with the call.
 */
#include "reports/ui_text.h"

namespace mb::ui {

void Text(const qrv::Fonts& fonts, ImFont* face, float px, const ImVec4& colour,
          const std::string& text, bool wrapped) {
    qrv::PushFontSized(fonts, face ? face : ImGui::GetFont(), px);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    if (wrapped) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    // The pops undo the pushes in reverse order.
    if (wrapped) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace mb::ui
