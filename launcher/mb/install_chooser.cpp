/*
 * Shows a modal list of found installations and hands back the index of the row the player picks.
 * Open fills the rows and resets the flags; Draw must then run every frame, and it requests the
 * popup once, draws the rows, and gathers a choice from mouse, keyboard or gamepad. The highlight
 * can move until a choice or a cancel closes the dialog, and the index counts into entries as Open
 * received them.
 */
#include "launcher/mb/install_chooser.h"

#include "launcher/mb/dialog_style.h"
#include "launcher/qrv/keys.h"
#include "launcher/qrv/ui.h"
#include "text/interface_lookup.h"

namespace mb {

void InstallChooser::Open(std::vector<ChooserEntry> rows, std::string searched) {
    entries = std::move(rows);
    source = std::move(searched);
    selected = -1;
    // Preselects the first ready row: with rows not ready, ready, ready it is 1. With none ready
    // it stays -1 and Import is disabled.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].ready) {
            selected = static_cast<int>(i);
            break;
        }
    open = true;
    focus_pending = true;
    popup_requested = false;
}

std::pair<uint64_t, bool> InstallChooser::Draw(ImFont* font, float, const qrv::Theme& theme) {
    if (!open) return {0, false};
    // ImGui takes the identity from the part after ###, so a change of language does not change
    // which popup this is.
    const std::string name =
        std::string(Tr("Several Mirebrook installations were found")) + "###installations_found";
    if (!popup_requested) {
        ImGui::OpenPopup(name.c_str());
        popup_requested = true;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x * 0.88f, vp->Size.y * 0.8f), ImGuiCond_Always);
    // Font and colours go on before the window begins so that its title bar uses them; both exits
    // below pop them in reverse order.
    if (font) ImGui::PushFont(font);
    PushDialogColours(theme);
    bool keep_open = true;
    if (!ImGui::BeginPopupModal(name.c_str(), &keep_open,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        // BeginPopupModal returned false, so EndPopup must not be called; clearing open ends the
        // dialog instead of leaving it waiting.
        open = false;
        PopDialogColours();
        if (font) ImGui::PopFont();
        return {0, false};
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(
        Tr("Choose the one to import. Only one is imported; the others stay where they are."));
    ImGui::PopTextWrapPos();
    ImGui::TextDisabled("%s", source.c_str());
    ImGui::Spacing();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Leaves one row below the list for the buttons.
    const float list_h =
        ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing() - style.ItemSpacing.y;
    int chosen = -1;
    ImGui::BeginChild("installations", ImVec2(0, list_h), true);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ChooserEntry& e = entries[i];
        ImGui::PushID(static_cast<int>(i));
        if (focus_pending && static_cast<int>(i) == selected) {
            ImGui::SetKeyboardFocusHere();
            focus_pending = false;
        }
        const ImVec2 top = ImGui::GetCursorScreenPos();
        // The selectable is an empty hit area four lines high, and the texts are drawn over it
        // afterwards. With a line of 20 it is 80 high and the texts start at 0, 20, 40 and 60.
        const bool activated = ImGui::Selectable(
            "##row", static_cast<int>(i) == selected,
            ImGuiSelectableFlags_AllowDoubleClick | (e.ready ? 0 : ImGuiSelectableFlags_Disabled),
            ImVec2(0, 4 * line));
        if (activated && e.ready) {
            selected = static_cast<int>(i);
            // Keyboard and gamepad activation comes without a left-button event and chooses at
            // once; a single click only highlights, and a double click chooses.
            const bool mouse = ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
                               ImGui::IsMouseClicked(ImGuiMouseButton_Left);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) || !mouse) chosen = selected;
        }
        qrv::NoteItem(("row/" + e.title + "/" + e.location).c_str());
        // Moving the focus moves the highlight, so Import and Enter act on the row the player
        // navigated to.
        if (e.ready && ImGui::IsItemFocused()) selected = static_cast<int>(i);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float x = top.x + style.FramePadding.x;
        const ImU32 text = ImGui::GetColorU32(e.ready ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        const ImU32 dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        const std::string second =
            e.languages.empty() ? e.versions : e.languages + "  \xC2\xB7  " + e.versions;
        draw->AddText(ImVec2(x, top.y), text, e.title.c_str());
        draw->AddText(ImVec2(x, top.y + line), dim, second.c_str());
        draw->AddText(ImVec2(x, top.y + 2 * line), dim, e.detail.c_str());
        draw->AddText(ImVec2(x, top.y + 3 * line), dim, e.location.c_str());
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        (qrv::KeyPressed(qrv::Key::Escape) || qrv::KeyPressed(qrv::Key::GamepadFaceRight)))
        keep_open = false;
    const bool can_import = selected >= 0 && entries[selected].ready;
    ImGui::BeginDisabled(!can_import);
    if (ImGui::Button((std::string(Tr("Import")) + "###import").c_str())) chosen = selected;
    qrv::NoteItem("chooser/Import");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button((std::string(Tr("Cancel")) + "###cancel").c_str())) keep_open = false;
    // Must directly follow the Cancel button, because it asks about the last item; it keeps Enter
    // on Cancel from importing below.
    const bool cancel_focused = ImGui::IsItemFocused();
    ImGui::SameLine();
    ImGui::TextDisabled("%s", Tr("Enter or double click imports the highlighted one. Controller: "
                                 "D-pad to move, A to import, B to cancel."));
    bool choose = chosen >= 0;
    if (!choose && can_import && !cancel_focused &&
        ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        (qrv::KeyPressed(qrv::Key::Enter) || qrv::KeyPressed(qrv::Key::KeypadEnter) ||
         qrv::KeyPressed(qrv::Key::GamepadFaceDown))) {
        chosen = selected;
        choose = true;
    }
    if (choose || !keep_open) {
        ImGui::CloseCurrentPopup();
        open = false;
    }
    ImGui::EndPopup();
    PopDialogColours();
    if (font) ImGui::PopFont();
    // A cancel in the same frame outranks a choice.
    if (choose && keep_open) return {static_cast<uint64_t>(chosen), true};
    return {0, false};
}

}  // namespace mb
