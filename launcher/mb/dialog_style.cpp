/*
 * Gives ImGui dialogs the launcher theme's colours by pushing them onto ImGui's style stack, where
 * they stay until the caller pops kDialogColourCount of them.
 */
#include "launcher/mb/dialog_style.h"

namespace mb {

void PushDialogColours(const qrv::Theme& t) {
    // Takes the accent's colour but fixes its opacity at 35%.
    const ImVec4 header(t.accent.x, t.accent.y, t.accent.z, 0.35f);
    // Rows and kDialogColourCount must match: too many rows do not compile, and a missing one
    // would push a transparent text colour.
    const struct {
        ImGuiCol slot;
        ImVec4 colour;
    } colours[kDialogColourCount] = {
        {ImGuiCol_WindowBg, t.popup_bg},
        {ImGuiCol_PopupBg, t.popup_bg},
        {ImGuiCol_TitleBg, t.panel_bg},
        {ImGuiCol_TitleBgActive, t.panel_bg},
        {ImGuiCol_ChildBg, t.panel_bg},
        {ImGuiCol_FrameBg, t.surface},
        {ImGuiCol_FrameBgHovered, t.surface_hover},
        {ImGuiCol_FrameBgActive, t.surface_active},
        {ImGuiCol_Button, t.surface},
        {ImGuiCol_ButtonHovered, t.surface_hover},
        {ImGuiCol_ButtonActive, t.surface_active},
        {ImGuiCol_Header, header},
        {ImGuiCol_HeaderHovered, t.surface_hover},
        {ImGuiCol_HeaderActive, t.surface_active},
        {ImGuiCol_NavHighlight, t.accent},
        {ImGuiCol_Text, t.text},
        {ImGuiCol_TextDisabled, t.text_muted},
    };
    for (const auto& c : colours) ImGui::PushStyleColor(c.slot, c.colour);
}

}  // namespace mb
