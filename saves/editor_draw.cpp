// The Save Editor page drawn with the launcher's widget kit. Everything shown comes from the
// page's view records; every click goes to one of the page's action calls.
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "launcher/mb/dialog_style.h"
#include "launcher/qrv/keys.h"
#include "launcher/qrv/ui.h"
#include "saves/editor_page.h"

namespace mb {

// ImGui finds a popup by hashing its name, so OpenPopup and BeginDialog must be given the same
// constant at the same level of the ID stack.
const char* const SaveEditorPage::kApplyPopup = "##save_editor_apply";
const char* const SaveEditorPage::kRestorePopup = "##save_editor_restore";
const char* const SaveEditorPage::kImportPopup = "##save_editor_import";

namespace {

// Draws the text unformatted, so a percent sign in a save name or path is not read as a format. A
// wrap position of 0 wraps at the window's right edge.
void Wrapped(const std::string& text, const ImVec4* colour = nullptr) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
}

// A combo filling the control column over lines of the view; returns the id picked this frame
// (other than the selected line), or nullopt.
std::optional<int> LineCombo(const char* id, const std::string& preview,
                             const std::vector<SaveEditorPage::Line>& lines,
                             const ImVec4* preview_colour = nullptr) {
    std::optional<int> picked;
    // A tiny negative width tells ImGui to stretch the item to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (preview_colour) ImGui::PushStyleColor(ImGuiCol_Text, *preview_colour);
    const bool open = ImGui::BeginCombo(id, preview.c_str(), ImGuiComboFlags_HeightLarge);
    // Popped before the entries are drawn, so the colour tints the preview and not the open list.
    if (preview_colour) ImGui::PopStyleColor();
    qrv::NoteItem(id);
    // EndCombo may be called only when BeginCombo returned true.
    if (!open) return picked;
    for (const SaveEditorPage::Line& line : lines) {
        // The id on the stack keeps two lines with the same text apart, such as two slots with
        // equal labels.
        ImGui::PushID(line.id);
        // Clicking the line that is already selected reports nothing, so callers do not reload for
        // a choice that changes nothing.
        if (ImGui::Selectable(line.text.c_str(), line.selected) && !line.selected)
            picked = line.id;
        qrv::NoteItem((std::string(id) + "/" + line.text).c_str());
        if (line.selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return picked;
}

// Places the next dialog at the centre of the main viewport, `width` units wide at most and as
// high as its content, and begins it; false when it is not open.
bool BeginDialog(const char* id, float width, float scale, const qrv::Theme& theme) {
    // When this returns true the dialog colours stay pushed, and the caller must finish with
    // EndDialog. When it returns false everything is already popped and EndDialog must not be
    // called.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Height 0 lets ImGui fit the content. In a viewport 1000 wide, a 640 dialog at scale 2 would
    // need 1280 and is held to 900.
    ImGui::SetNextWindowSize(ImVec2(std::min(0.9f * vp->Size.x, width * scale), 0.0f),
                             ImGuiCond_Always);
    PushDialogColours(theme);
    // Window padding is read when the window begins, so it is pushed before BeginPopupModal and
    // popped straight after, leaving child regions and nested popups with the normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24 * scale, 20 * scale));
    const bool open = ImGui::BeginPopupModal(
        id, nullptr,
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    if (!open) PopDialogColours();
    return open;
}

// Closes what a successful BeginDialog opened: first the popup, then the colours that were kept
// for its content.
void EndDialog() {
    ImGui::EndPopup();
    PopDialogColours();
}

// The height of a list of `lines` lines, at most eight shown at a time.
float ListHeight(size_t lines) {
    // Three lines take three line heights; thirty take eight and the child region scrolls. An
    // empty list still gets the frame padding.
    return float(std::min<size_t>(lines, 8)) * ImGui::GetTextLineHeightWithSpacing() +
           2 * ImGui::GetStyle().FramePadding.y;
}

// A list of selectable lines in a child region; returns the id picked this frame, or nullopt.
std::optional<int> LineList(const char* id, const std::vector<SaveEditorPage::Line>& lines) {
    std::optional<int> picked;
    ImGui::BeginChild(id, ImVec2(0, ListHeight(lines.size())), false);
    for (const SaveEditorPage::Line& line : lines) {
        ImGui::PushID(line.id);
        // A disabled line is drawn greyed and cannot be picked. Unlike LineCombo, a click on the
        // selected line is returned as well.
        if (ImGui::Selectable(line.text.c_str(), line.selected,
                              line.enabled ? 0 : ImGuiSelectableFlags_Disabled) &&
            line.enabled)
            picked = line.id;
        qrv::NoteItem((std::string(id) + "/" + line.text).c_str());
        ImGui::PopID();
    }
    // ImGui wants EndChild after each BeginChild, whatever BeginChild returned.
    ImGui::EndChild();
    return picked;
}

// One line of text whose arrows (U+2192) are drawn as shapes: the launcher's fonts carry no
// arrow glyphs.
void TextWithArrows(const std::string& line) {
    static const std::string kArrow = "\u2192";
    size_t from = 0;
    while (true) {
        const size_t at = line.find(kArrow, from);
        // With no arrow left the count is npos, which takes the rest of the line. For "3 → 5" the
        // parts are "3 " and " 5", with one drawn arrow between them.
        const std::string part = line.substr(from, at == std::string::npos ? at : at - from);
        ImGui::TextUnformatted(part.c_str());
        if (at == std::string::npos) return;
        ImGui::SameLine(0, 0);
        const float h = ImGui::GetTextLineHeight();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        // The shape scales with the font: at a line height of 20 it is 16 wide, with the shaft
        // from 1.6 to 12.8 and the head from 9.6 to 15.2, so they overlap without a gap.
        const float w = h * 0.8f, mid = p.y + h * 0.5f;
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddLine(ImVec2(p.x + w * 0.1f, mid), ImVec2(p.x + w * 0.8f, mid), colour,
                      std::max(1.0f, h * 0.08f));
        draw->AddTriangleFilled(ImVec2(p.x + w * 0.95f, mid), ImVec2(p.x + w * 0.6f, mid - h * 0.2f),
                                ImVec2(p.x + w * 0.6f, mid + h * 0.2f), colour);
        // Draw list calls do not move the cursor, so an empty item of the same size reserves the
        // space and the next part starts after the arrow.
        ImGui::Dummy(ImVec2(w, h));
        ImGui::SameLine(0, 0);
        from = at + kArrow.size();
    }
}

}  // namespace

// Draws the page from a View snapshot. Actions change the page's state while the snapshot stays as
// it was, so the view is built again after each step that reports an action, before later sections
// use it.
void SaveEditorPage::Draw(qrv::Ui& ui) {
    // Comes before BuildView because it may reload the lists and the save that the view describes.
    EnterFrame(ImGui::GetFrameCount());
    View v = BuildView();
    ui.Help(v.intro.c_str());
    if (v.running_card)
        ui.StatusCard(qrv::Status::Warning, v.running_card->title.c_str(),
                      v.running_card->text.c_str(), -1);
    // Catches the case of no editions at all. An edition without saves also sets a stop card, but
    // it must still show the selectors and the import button, so that card is drawn further down.
    if (v.stop_card && !v.switch_prompt && v.edition_entries.empty()) {
        ui.StatusCard(qrv::Status::Warning, v.stop_card->title.c_str(), v.stop_card->text.c_str(),
                      -1);
        return;
    }
    if (v.switch_prompt) {
        // While a switch is pending, the prompt replaces the rest of the page. Once a button has
        // cleared it, the view is rebuilt, because the prompt's view holds no selector entries.
        if (!DrawSwitchPrompt(ui, v) || pending_switch != 0) return;
        v = BuildView();
    }
    bool acted = DrawSelectors(ui, v);
    // DrawImport stands on the left of the || so that it runs even when a selector has acted;
    // otherwise its row and dialog would be skipped for that frame.
    acted = DrawImport(ui, v) || acted;
    if (acted) v = BuildView();
    if (v.stop_card) {
        ui.StatusCard(qrv::Status::Warning, v.stop_card->title.c_str(), v.stop_card->text.c_str(),
                      -1);
        return;
    }
    if (v.actions && DrawActions(ui, v)) v = BuildView();
    if (edit && !v.cannot_edit_card) {
        if (v.read_only_note)
            ui.Help(
                "This edition's game has not been verified to use the same save format, so its "
                "saves are shown read-only.");
        if (DrawRevision(ui, v)) v = BuildView();
        // Tested again because a conversion reloads the slot, which may leave edit empty or bring
        // up the card for a save that cannot be edited.
        if (edit && !v.cannot_edit_card) {
            DrawSummary(ui, v);
            DrawMember(ui, v);
            DrawApplyConfirm(ui);
        }
    } else if (v.cannot_edit_card) {
        ui.StatusCard(qrv::Status::Warning, v.cannot_edit_card->title.c_str(),
                      v.cannot_edit_card->text.c_str(), -1);
    }
    // Outside the branch above, so a slot whose save cannot be opened can still be restored.
    DrawRestore(ui);
}

// Returns true when a button was pressed. The actions run after all three buttons are drawn, so
// the row stays whole in the frame of the click.
bool SaveEditorPage::DrawSwitchPrompt(qrv::Ui& ui, const View& v) {
    Wrapped(v.switch_text, &ui.theme().warning);
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Three equal buttons with two gaps: 620 available with a gap of 10 gives 200 each, which the
    // cap brings down to 170 at scale 1.
    const float w =
        std::min((ImGui::GetContentRegionAvail().x - 2 * gap) / 3, 170 * ui.scale());
    ImGui::BeginDisabled(!v.switch_apply_enabled);
    const bool apply = ui.AccentButton("Apply Changes...", ImVec2(w, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool discard = ui.Button("Discard Changes", ImVec2(w, 0));
    ImGui::SameLine();
    const bool cancel = ui.Button("Cancel", ImVec2(w, 0));
    if (apply) SwitchApply();
    if (discard) SwitchDiscard();
    if (cancel) SwitchCancel();
    return apply || discard || cancel;
}

bool SaveEditorPage::DrawSelectors(qrv::Ui& ui, const View& v) {
    bool acted = false;
    ui.Row("Game version", "Each edition keeps its own saves; they are never mixed.");
    // The test is on the optional, not on the number in it, so picking entry 0 counts as a pick.
    if (auto i = LineCombo("##save_editor_edition", v.edition_preview, v.edition_entries)) {
        SelectEdition(*i);
        acted = true;
    }
    if (!v.slot_entries.empty()) {
        ui.Row("Save slot", nullptr);
        if (auto i = LineCombo("##save_editor_slot", v.slot_preview, v.slot_entries)) {
            SelectSlot(*i);
            acted = true;
        }
    }
    // The view has a floor row when a save is loaded. It belongs to the snapshot, so it stays
    // valid here even if SelectSlot has just replaced the loaded save.
    if (v.floor) {
        ui.Row("Character", v.member_help.c_str());
        if (auto m = LineCombo("##save_editor_member", v.member_preview, v.member_entries)) {
            SelectMember(*m);
            acted = true;
        }
        DrawFloor(ui, *v.floor);
    }
    ui.EndRows();
    if (v.floor_note) ui.Help("Changing floors does not update story progression or quest objectives.");
    return acted;
}

// A changed floor is tinted in the accent colour. A pick goes straight to SetFloor and is not
// reported to the caller, so the preview follows when the view is next built.
void SaveEditorPage::DrawFloor(qrv::Ui& ui, const FloorRow& floor) {
    ui.Row("Floor", floor.help.c_str());
    ImGui::BeginDisabled(!floor.enabled);
    const ImVec4* colour = floor.preview_changed ? &ui.theme().accent : nullptr;
    if (auto f = LineCombo("##save_editor_floor", floor.preview, floor.entries, colour))
        SetFloor(*f);
    ImGui::EndDisabled();
}

// The button only asks for a folder. The dialog opens once ImportFrom has listed that folder and
// set open_import.
bool SaveEditorPage::DrawImport(qrv::Ui& ui, const View& v) {
    bool acted = false;
    ui.Row("Original saves", kImportHelp);
    ImGui::BeginDisabled(!v.import_enabled);
    if (ui.Button("Import Save...", ImVec2(-FLT_MIN, 0))) {
        PressImport();
        acted = true;
    }
    ImGui::EndDisabled();
    ui.EndRows();
    // The flag is cleared at once so the popup is opened a single time, and not again after the
    // player closes it.
    if (open_import) {
        ImGui::OpenPopup(kImportPopup);
        open_import = false;
    }
    if (!BeginDialog(kImportPopup, 640, ui.scale(), ui.theme())) return acted;
    // Built before the lists are drawn, so a slot or target picked below shows in the next frame.
    const ImportView iv = BuildImportView();
    Wrapped(Tr("Import a save from another installation"));
    Wrapped(iv.folder, &ui.theme().text_muted);
    ImGui::Spacing();
    if (iv.found.empty()) {
        Wrapped(Tr("No Mirebrook saves were found in this folder."));
    } else {
        if (auto i = LineList("##import_slots", iv.found)) ChooseImport(*i);
        ImGui::Spacing();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(Tr("Into").c_str());
        ImGui::SameLine();
        if (auto n = LineCombo("##import_target", iv.target_preview, iv.targets))
            ChooseImportTarget(*n);
    }
    ImGui::Spacing();
    Wrapped(Tr("A save already in that slot is backed up first. Keep the game closed."),
            &ui.theme().text_muted);
    ImGui::Spacing();
    const float w = 150 * ui.scale();
    ImGui::BeginDisabled(!iv.import_enabled);
    const bool import = ui.AccentButton("Import", ImVec2(w, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ui.Button("Cancel", ImVec2(w, 0));
    // CloseCurrentPopup acts on the popup being drawn, so it has to come before EndDialog.
    if (import || cancel || qrv::KeyPressed(qrv::Key::Escape)) ImGui::CloseCurrentPopup();
    EndDialog();
    // The import runs after the dialog has ended, when ImGui's stacks are balanced again, because
    // it may reload the page.
    if (import) {
        ImportSelected();
        acted = true;
    }
    return acted;
}

// Returns true for Discard and Reload, which change the loaded data. Apply and Restore write
// nothing here; they only request their dialogs, which Draw reaches later.
bool SaveEditorPage::DrawActions(qrv::Ui& ui, const View& v) {
    bool acted = false;
    if (v.unsaved_note) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui.theme().warning);
        ImGui::TextUnformatted(Tr("Unsaved changes").c_str());
        ImGui::PopStyleColor();
    }
    ui.Row("Changes", "Nothing is written until Apply Changes, which lists every change and asks "
                      "first.");
    // Half of the control column less one gap. The same width serves both rows, which keeps the
    // four buttons aligned.
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    ImGui::BeginDisabled(!v.apply_enabled);
    if (ui.AccentButton("Apply Changes...", ImVec2(w, 0))) PressApply();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!v.discard_enabled);
    if (ui.Button("Discard Changes", ImVec2(w, 0))) {
        DiscardChanges();
        acted = true;
    }
    ImGui::EndDisabled();
    ui.Row("Save slot files", "Reload Save reads the slot again. Restore Backup puts back an "
                              "earlier copy of this slot.");
    ImGui::BeginDisabled(!v.reload_enabled);
    if (ui.Button("Reload Save", ImVec2(w, 0))) {
        ReloadSave();
        acted = true;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!v.restore_enabled);
    if (ui.Button("Restore Backup...", ImVec2(w, 0))) PressRestore();
    ImGui::EndDisabled();
    ui.EndRows();
    return acted;
}

// Shows nothing unless the save is of another revision. The conversion runs after the widgets are
// closed, and the result tells Draw that the slot was reloaded.
bool SaveEditorPage::DrawRevision(qrv::Ui& ui, const View& v) {
    if (!v.revision_card) return false;
    ui.StatusCard(qrv::Status::Warning, v.revision_card->title.c_str(),
                  v.revision_card->text.c_str(), -1);
    ImGui::BeginDisabled(!v.convert_enabled);
    const bool pressed = ui.AccentButton(
        "Convert to 1.05", ImVec2(std::min(ImGui::GetContentRegionAvail().x, 220 * ui.scale()), 0));
    ImGui::EndDisabled();
    ImGui::Spacing();
    if (pressed) ConvertSelectedSlot();
    return pressed;
}

void SaveEditorPage::DrawSummary(qrv::Ui& ui, const View& v) {
    ui.Heading("Saved game");
    for (const auto& [label, value] : v.summary) ui.Info(label.c_str(), value);
    ui.EndRows();
}

// Draws a minus button, a slider and a plus button over a local copy. *value is replaced, and true
// returned, only when NumberInput accepts the outcome as a real change.
bool SaveEditorPage::NumberControl(qrv::Ui& ui, const std::string& id, int* value,
                                   save::Range range, bool changed, bool disabled) {
    int v = *value;
    int lo = range.min, hi = range.max;
    // A locked value may lie outside the range. A saved 12 with range 1 to 10 widens the slider to
    // 1 to 12, so the clamp does not show it as 10.
    if (disabled) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float h = ImGui::GetFrameHeight();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Space for two square buttons and two gaps is taken off first: 300 wide with height 20 and
    // gap 8 leaves 244. The slider is kept at least one frame height wide.
    const float slider = std::max(ImGui::GetContentRegionAvail().x - 2 * (h + gap), h);
    ImGui::PushID(id.c_str());
    ImGui::BeginDisabled(disabled);
    // Holding a button down repeats the step. The setting is popped below so that it does not
    // reach other buttons.
    ImGui::PushButtonRepeat(true);
    if (ImGui::Button("-", ImVec2(h, h))) v = std::max(v - 1, lo);
    qrv::NoteItem((id + "/-").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(slider);
    if (changed) ImGui::PushStyleColor(ImGuiCol_Text, ui.theme().accent);
    // AlwaysClamp also limits numbers typed into the slider with the keyboard.
    ImGui::SliderInt("##value", &v, lo, hi, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (changed) ImGui::PopStyleColor();
    qrv::NoteItem((id + "/value").c_str());
    ImGui::SameLine();
    if (ImGui::Button("+", ImVec2(h, h))) v = std::min(v + 1, hi);
    qrv::NoteItem((id + "/+").c_str());
    ImGui::PopButtonRepeat();
    ImGui::EndDisabled();
    ImGui::PopID();
    const std::optional<int> stored = NumberInput(*value, range, disabled, v);
    if (!stored) return false;
    *value = *stored;
    return true;
}

// Each accepted number goes at once into the edited copy through SetMemberValue. The view is not
// rebuilt in between, so rows that depend on it catch up in the next frame.
bool SaveEditorPage::DrawMember(qrv::Ui& ui, const View& v) {
    bool acted = false;
    auto rows = [&](const std::vector<NumberRow>& list) {
        for (const NumberRow& r : list) {
            ui.Row(r.label.c_str(), r.help.empty() ? nullptr : r.help.c_str());
            int value = r.value;
            if (NumberControl(ui, r.id, &value, r.range, r.changed, r.disabled)) {
                SetMemberValue(r.row, r.which, value);
                acted = true;
            }
        }
    };
    ui.Heading("Attributes");
    ui.Help("Levels 1 to 10. Each Health level also adds or removes 20 current and maximum HP, as "
            "in the game.");
    rows(v.attributes);
    rows(v.hp);
    ui.EndRows();
    ui.Heading("Skills");
    ui.Help("Levels 0 to 5, the range the game trains.");
    rows(v.skills);
    ui.EndRows();
    return acted;
}

// Runs each frame, but draws only while the popup is open. Both the Apply button and the switch
// prompt request it through open_apply.
void SaveEditorPage::DrawApplyConfirm(qrv::Ui& ui) {
    if (open_apply) {
        ImGui::OpenPopup(kApplyPopup);
        open_apply = false;
    }
    if (!BeginDialog(kApplyPopup, 600, ui.scale(), ui.theme())) return;
    const ApplyView av = BuildApplyView();
    Wrapped(Tr("Apply these changes to the save?"));
    ImGui::Spacing();
    if (!av.changes.empty()) {
        // The list grows with the number of changes up to 240 scaled units and scrolls after that.
        const float height =
            std::min(float(av.changes.size()) * ImGui::GetTextLineHeightWithSpacing(),
                     240 * ui.scale());
        ImGui::BeginChild("##changes", ImVec2(0, height), false);
        for (const std::string& line : av.changes) TextWithArrows(line);
        ImGui::EndChild();
    }
    ImGui::Spacing();
    if (av.floor_notice) {
        Wrapped(Tr(kFloorNotice), &ui.theme().warning);
        ImGui::Spacing();
    }
    Wrapped(Tr("The whole slot is backed up first. Keep the game closed."), &ui.theme().text_muted);
    ImGui::Spacing();
    const float w = 150 * ui.scale();
    const bool apply = ui.AccentButton("Apply Changes", ImVec2(w, 0));
    ImGui::SameLine();
    const bool cancel = ui.Button("Cancel", ImVec2(w, 0));
    if (apply || cancel || qrv::KeyPressed(qrv::Key::Escape)) ImGui::CloseCurrentPopup();
    EndDialog();
    // Runs after EndDialog because applying can reload the page and replace the save that the
    // dialog described.
    if (apply) ApplyChanges();
}

// Works from the backup list that PressRestore has just read. Choosing a line only marks it;
// nothing is restored until the button is pressed.
void SaveEditorPage::DrawRestore(qrv::Ui& ui) {
    if (open_restore) {
        ImGui::OpenPopup(kRestorePopup);
        open_restore = false;
    }
    if (!BeginDialog(kRestorePopup, 640, ui.scale(), ui.theme())) return;
    const RestoreView rv = BuildRestoreView();
    Wrapped(Tr("Restore a backup of this save slot"));
    ImGui::Spacing();
    if (rv.entries.empty()) {
        Wrapped(Tr("No backups of this slot yet. The Save Editor makes one before every change it "
                   "writes."),
                &ui.theme().text_muted);
    } else if (auto i = LineList("##backups", rv.entries)) {
        ChooseBackup(*i);
    }
    ImGui::Spacing();
    Wrapped(Tr("Replace this save slot with the selected backup? The current slot is backed up "
               "first."),
            &ui.theme().text_muted);
    ImGui::Spacing();
    const float w = 150 * ui.scale();
    // Stays disabled until a readable backup has been chosen.
    ImGui::BeginDisabled(!rv.restore_enabled);
    const bool restore = ui.AccentButton("Restore", ImVec2(w, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ui.Button("Cancel", ImVec2(w, 0));
    if (restore || cancel || qrv::KeyPressed(qrv::Key::Escape)) ImGui::CloseCurrentPopup();
    EndDialog();
    if (restore) RestoreSelectedBackup();
}

}  // namespace mb
