// The row table and the settings-bound controls of the widget kit.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/launcher.h"
#include "launcher/qrv/ui.h"

namespace qrv {

// Builds settings rows as a two-column table, label on the left and control on the right, and ties
// the controls to keys in the settings store. The first row opens the table, later rows join it,
// and CloseRows ends it and draws the separator lines gathered on the way. A control reads its
// value from the store in each frame and writes back when the user changes it, so no widget keeps
// a copy. A row has to run in order: begin, label, then control, because the control is centred on
// the height the label took. Clickable items are reported to an optional observer.
int SnapSliderValue(int v, int min, int max, int step) {
    if (step > 1) {
        // Adding half a step before cutting to the grid rounds to the nearest point. With min 10
        // and step 5, 13 gives t = 5 and becomes 15, while 12 gives t = 4 and becomes 10.
        const int t = (v - min) + step / 2;
        v = t - (t % step) + min;
    }
    // Clamping comes last because snapping can leave the range: with min 0, max 95 and step 10, 95
    // snaps to 100 and is brought back to 95.
    if (v < min) v = min;
    if (v > max) v = max;
    return v;
}

namespace {
// Shared by all Ui objects and read without a lock, so it belongs to the thread that draws.
ItemObserver g_observer;
}  // namespace

void SetItemObserver(ItemObserver observer) {
    g_observer = std::move(observer);
}

// Reads the rectangle of the last ImGui item, so it has to be called right after the item it
// names, before anything else is submitted.
void NoteItem(const char* label) {
    if (g_observer && label) g_observer(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

const Theme& Ui::theme() const {
    return launcher_->config_.theme;
}
const Fonts& Ui::fonts() const {
    return launcher_->config_.fonts;
}
// The configuration must hold a settings store before a bound control is drawn, as the pointer is
// dereferenced here.
SettingsStore& Ui::settings() {
    return *launcher_->config_.settings;
}
void Ui::SetStatus(std::string text, double seconds) {
    launcher_->SetStatus(std::move(text), seconds);
}

// Restarting the counter gives the tables the same ids in each frame, which is how ImGui finds
// their stored state again. It only resets the flag and does not end a table, so EndPage must have
// closed the last one.
void Ui::BeginPage() {
    rows_open_ = false;
    table_count_ = 0;
}

// Does nothing when no table is open, so blocks can call it freely. EndTable goes first because
// DrawRowLines needs the finished table as the last item.
void Ui::CloseRows() {
    if (!rows_open_) return;
    ImGui::EndTable();
    rows_open_ = false;
    DrawRowLines();
}

// Call before BeginTable: inside the table the cursor and the available width would be those of a
// single column.
void Ui::BeginRowLines() {
    row_lines_.clear();
    line_left_ = ImGui::GetCursorScreenPos().x;
    line_right_ = line_left_ + ImGui::GetContentRegionAvail().x;
}

void Ui::AddRowLine() {
    // The cursor sits below the cell's top padding; taking that off gives the upper edge of the
    // row.
    row_lines_.push_back(ImGui::GetCursorScreenPos().y - ImGui::GetStyle().CellPadding.y);
}

void Ui::DrawRowLines() {
    // Adds the closing line under the table. The list is kept until the next BeginRowLines, so
    // row_lines() can still be read after drawing.
    row_lines_.push_back(ImGui::GetItemRectMax().y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Rounding down puts each line on one whole pixel row: y = 120.6 fills 120 to 121 and does not
    // blur over two.
    for (float y : row_lines_)
        draw->AddRectFilled(ImVec2(line_left_, std::floor(y)),
                            ImVec2(line_right_, std::floor(y) + 1), Col(theme().line));
}

// Opens the table if needed and enters the left cell of a new row. If ImGui refuses the table,
// rows_open_ stays false and the row is laid out as ordinary items, one below the other.
void Ui::BeginRow() {
    if (!rows_open_) {
        char id[32];
        std::snprintf(id, sizeof id, "##rows%d", table_count_++);
        const float avail = ImGui::GetContentRegionAvail().x;
        BeginRowLines();
        rows_open_ = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingStretchProp);
        if (rows_open_) {
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            // The control column takes 34% of the width, held between 280 and 360 units. At scale
            // 1 a width of 900 gives 306, 700 gives 280 and 1200 gives 360.
            const float control = std::min(U(360), std::max(U(280), 0.34f * avail));
            ImGui::TableSetupColumn(
                "control", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize,
                control);
        }
    }
    if (rows_open_) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::TableGetRowIndex() > 0) AddRowLine();
    }
    // RowControl measures the label's height from here, so this must be taken before anything is
    // drawn in the cell.
    row_top_ = ImGui::GetCursorPosY();
}

// Either text may be null or empty and is then left out; a null colour means the theme's text
// colour.
void Ui::RowLabel(const char* label, const char* help, float size, const ImVec4* color) {
    if (label && *label) {
        PushFontSized(fonts(), fonts().bold, size);
        // Pushed around the label alone, so that just the gap between label and help shrinks to 3
        // units.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(ImGui::GetStyle().ItemSpacing.x, U(3)));
        ImGui::PushStyleColor(ImGuiCol_Text, color ? *color : theme().text);
        ImGui::TextUnformatted(Translate(label));
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        ImGui::PopFont();
    }
    if (help && *help) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme().text_muted);
        PushFontSized(fonts(), ImGui::GetFont(), 15);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - U(16));
        ImGui::TextUnformatted(Translate(help));
        ImGui::PopTextWrapPos();
        ImGui::PopFont();
        ImGui::PopStyleColor();
    }
}

// Moves to the right cell and centres a control of one frame height against the label block. Call
// it after the label, while the cursor is still in the left cell.
void Ui::RowControl() {
    if (rows_open_) {
        // The cursor is already one item spacing below the last text, so that is taken off. A
        // label block 50 high and a frame of 30 give d = 20, and the control moves down by 10.
        const float d = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y - row_top_ -
                        ImGui::GetFrameHeight();
        ImGui::TableSetColumnIndex(1);
        if (d > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + d * 0.5f);
    }
    // A width of -FLT_MIN stretches the next item to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void Ui::Row(const char* label, const char* help) {
    BeginRow();
    // A label without help is shorter than the control, so here the label moves down instead: with
    // a frame of 31 and a label of 17, by 7. With help, RowControl moves the control.
    if (!help || !*help)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetFrameHeight() - U(17)) * 0.5f);
    RowLabel(label, help, 17, &theme().text);
    RowControl();
}

void Ui::RowEmphasized(const char* label, const char* help) {
    BeginRow();
    RowLabel(label, help, 19, &theme().accent);
    RowControl();
}

// Stays in the left cell, so more can be drawn under the label before RowControl is called.
void Ui::RowLeft(const char* label, const char* help) {
    BeginRow();
    RowLabel(label, help, 17, &theme().text);
}

void Ui::Info(const char* label, const std::string& value) {
    BeginRow();
    RowLabel(label, nullptr, 17, &theme().text);
    RowControl();
    ImGui::PushStyleColor(ImGuiCol_Text, theme().text_muted);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Translate(value.c_str()));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Pushes five colours and one style variable; PopActionLook must remove exactly these, so change
// both together.
void Ui::PushActionLook() {
    const Theme& t = theme();
    ImGui::PushStyleColor(ImGuiCol_Button, t.action);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, t.action_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, t.action_active);
    ImGui::PushStyleColor(ImGuiCol_Text, t.action_text);
    ImGui::PushStyleColor(ImGuiCol_Border, t.action_border);
    // The scaled border is rounded to whole pixels and is at least 1: a width of 1 at scale 1.5
    // becomes 2.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize,
                        std::max(1.0f, std::floor(scale_ * t.border_width + 0.5f)));
}

void Ui::PopActionLook() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(5);
}

// Returns the index of a newly pressed segment, or -1 when nothing was pressed, the selected one
// was pressed again or there are no labels. A selected of -1 highlights none.
int Ui::Segmented(const char* id, const std::vector<std::string>& labels, int selected) {
    if (labels.empty()) return -1;
    ImGui::PushID(id);
    const float w = ImGui::GetContentRegionAvail().x;
    const int n = static_cast<int>(labels.size());
    const float gap = U(6);
    float t_max = 0, t_sum = 0;
    std::vector<float> widths;
    for (const std::string& label : labels) {
        const float tw = ImGui::CalcTextSize(Translate(label.c_str())).x;
        widths.push_back(tw);
        t_max = std::max(t_max, tw);
        t_sum += tw;
    }
    const float equal = (w - (n - 1) * gap) / n;
    // What is left after the texts is shared equally. With 300 units for texts of 40, 50 and 120,
    // equal is 100 and extra is 30, giving widths of 70, 80 and 150, again 300 in all.
    const float extra = std::max(0.0f, equal - t_sum / n);
    // Equal widths are used when even the longest label fits with its padding on both sides.
    const bool all_equal = equal >= t_max + 2 * ImGui::GetStyle().FramePadding.x;
    int result = -1;
    for (int i = 0; i < n; ++i) {
        if (i > 0) ImGui::SameLine(0, gap);
        if (i == selected) PushActionLook();
        ImGui::PushID(i);
        const float sw = all_equal ? equal : widths[i] + extra;
        // The press is kept in result and selected stays unchanged during the loop, so the push
        // and pop of the action look always pair up.
        if (ImGui::Button(Translate(labels[i].c_str()), ImVec2(sw, ImGui::GetFrameHeight())) &&
            i != selected)
            result = i;
        NoteItem((std::string(id) + "/" + labels[i]).c_str());
        ImGui::PopID();
        if (i == selected) PopActionLook();
    }
    ImGui::PopID();
    return result;
}

bool Ui::AccentButton(const char* text, ImVec2 size) {
    PushActionLook();
    const bool pressed = ImGui::Button(Translate(text), size);
    NoteItem(text);
    PopActionLook();
    return pressed;
}

bool Ui::Button(const char* text, ImVec2 size) {
    const bool pressed = ImGui::Button(Translate(text), size);
    NoteItem(text);
    return pressed;
}

// Shows segments while the options number at most max_segments, otherwise a combo box. Returns
// true in the frame in which another option was picked and stored.
bool Ui::Choice(const char* label, const char* help, const char* key, const char* fallback,
                const std::vector<Option>& options, int max_segments) {
    if (static_cast<int>(options.size()) > max_segments)
        return Combo(label, help, key, fallback, options);
    Row(label, help);
    const std::string current = settings().Get(key, fallback);
    // A stored value that matches no option leaves -1, so no segment is highlighted and pressing
    // any of them stores a valid one.
    int selected = -1;
    std::vector<std::string> labels;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == current) selected = static_cast<int>(i);
        labels.push_back(options[i].label);
    }
    const int pressed = Segmented(key, labels, selected);
    if (pressed >= 0) settings().Set(key, options[pressed].value);
    return pressed >= 0;
}

bool Ui::Combo(const char* label, const char* help, const char* key, const char* fallback,
               const std::vector<Option>& options) {
    Row(label, help);
    const std::string current = settings().Get(key, fallback);
    // A stored value without a matching option is shown as it is.
    std::string preview = current;
    for (const Option& option : options)
        if (option.value == current) preview = option.label;
    bool changed = false;
    ImGui::PushID(key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool open =
        ImGui::BeginCombo("##combo", Translate(preview.c_str()), ImGuiComboFlags_HeightLarge);
    NoteItem(key);
    if (open) {
        for (const Option& option : options) {
            const bool selected = option.value == current;
            // Picking the current option again closes the list but neither writes the setting nor
            // reports a change.
            if (ImGui::Selectable(Translate(option.label.c_str()), selected) && !selected) {
                settings().Set(key, option.value);
                changed = true;
            }
            NoteItem((std::string(key) + "/" + option.label).c_str());
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return changed;
}

bool Ui::Toggle(const char* label, const char* help, const char* key, bool fallback,
                const char* off_label, const char* on_label) {
    Row(label, help);
    const bool on = settings().GetBool(key, fallback);
    // The off label is segment 0 and the on label segment 1, which is why the pressed index
    // converts directly to the flag.
    const int pressed = Segmented(key, {off_label, on_label}, on ? 1 : 0);
    if (pressed >= 0) settings().SetBool(key, pressed == 1);
    return pressed >= 0;
}

bool Ui::SliderInt(const char* label, const char* help, const char* key, int fallback, int min,
                   int max, const char* format, int step) {
    Row(label, help);
    int v = settings().GetInt(key, fallback);
    ImGui::PushID(key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    // AlwaysClamp also limits a number typed into the slider. A stored value outside the range is
    // not rewritten until the user moves the slider.
    const bool moved =
        ImGui::SliderInt("##slider", &v, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    NoteItem(key);
    if (moved) {
        // ImGui moves in whole units, so the step is applied afterwards and the next frame shows
        // the snapped value.
        v = SnapSliderValue(v, min, max, step);
        settings().SetInt(key, v);
    }
    ImGui::PopID();
    return moved;
}

// Has no step grid, unlike SliderInt; the range is applied by ImGui while the user edits.
bool Ui::SliderFloat(const char* label, const char* help, const char* key, float fallback,
                     float min, float max, const char* format) {
    Row(label, help);
    float v = settings().GetFloat(key, fallback);
    ImGui::PushID(key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool moved =
        ImGui::SliderFloat("##slider", &v, min, max, format, ImGuiSliderFlags_AlwaysClamp);
    if (moved) settings().SetFloat(key, v, 2);
    ImGui::PopID();
    return moved;
}

bool Ui::InputText(const char* label, const char* help, const char* key, const char* hint) {
    Row(label, help);
    char buffer[2048] = {};
    const std::string value = settings().Get(key, "");
    // The buffer starts zeroed and at most 2047 bytes are copied, so it always ends in a zero. A
    // longer stored value is shown cut, and an edit stores the text as shown.
    std::strncpy(buffer, value.c_str(), sizeof buffer - 1);
    ImGui::PushID(key);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool edited = ImGui::InputTextWithHint("##text", Translate(hint), buffer, sizeof buffer);
    if (edited) settings().Set(key, buffer);
    ImGui::PopID();
    return edited;
}

bool Ui::ButtonRow(const char* label, const char* help, const char* text, bool accent) {
    Row(label, help);
    // The label serves as id scope, so rows can share a button text without their buttons
    // clashing.
    ImGui::PushID(label);
    const bool pressed =
        accent ? AccentButton(text, ImVec2(-FLT_MIN, 0)) : Button(text, ImVec2(-FLT_MIN, 0));
    ImGui::PopID();
    return pressed;
}

// Returns true just once, in the frame in which the confirm button is pressed. The popup is opened
// and begun under the same pushed id; in different scopes ImGui would not find it.
bool Ui::ConfirmRow(const char* label, const char* help, const char* text, const char* question,
                    const char* confirm, const char* cancel) {
    Row(label, help);
    ImGui::PushID(label);
    if (Button(text, ImVec2(-FLT_MIN, 0))) ImGui::OpenPopup("##confirm");
    bool confirmed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(U(24), U(20)));
    const bool open =
        ImGui::BeginPopupModal("##confirm", nullptr,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings);
    // The padding is read when the popup begins, so it can come off at once, whether or not the
    // popup is open.
    ImGui::PopStyleVar();
    if (open) {
        ImGui::PushFont(fonts().bold);
        ImGui::TextUnformatted(Translate(question));
        ImGui::PopFont();
        // Besides the gap, this sets the least width of the popup, which sizes itself to its
        // contents.
        ImGui::Dummy(ImVec2(U(320), U(6)));
        if (AccentButton(confirm, ImVec2(U(150), 0))) {
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (Button(cancel, ImVec2(U(150), 0)) || KeyPressed(Key::Escape))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return confirmed;
}

void Ui::FolderRow(const char* label, const char* help, const char* text,
                   const std::string& folder) {
    Row(label, help);
    ImGui::PushID(label);
    const bool pressed = ImGui::Button(Translate(text), ImVec2(-FLT_MIN, 0));
    ImGui::PopID();
    if (pressed) OpenInFileManager(folder);
}

// A missing key reads as on, so the launcher shows until the player turns it off.
bool Ui::LauncherVisibilityRow(const char* key) {
    return Toggle("Show this launcher",
                  "Off starts the game directly. Hold Shift while starting to bring it back.", key,
                  true, "Off", "At startup");
}

void Ui::ResetAllRow() {
    if (ConfirmRow("Reset settings", "Put every setting back to its default.", "Reset all settings",
                   "Put every setting back to its default?", "Reset", "Cancel")) {
        settings().ResetToDefaults();
        // The hook is optional and runs after the store was reset, so it finds the default values
        // there.
        if (launcher_->config_.on_reset) launcher_->config_.on_reset();
        SetStatus("Settings reset to defaults.", 4);
    }
}

// Shows the current key as a button, and once pressed waits for a key over the following frames.
// capture_id_ is shared, so starting one capture ends another. A result comes back in a single
// frame; until then, and after a cancel, it is empty.
std::optional<Key> Ui::KeyCapture(const char* id, const std::string& current, float width) {
    std::optional<Key> result;
    ImGui::PushID(id);
    if (capture_id_ != id) {
        const char* text = current.empty() ? Translate("(none)") : Translate(current.c_str());
        const bool pressed = ImGui::Button(text, ImVec2(width, 0));
        NoteItem(id);
        if (pressed) {
            capture_id_ = id;
            capture_frame_ = ImGui::GetFrameCount();
        }
    } else {
        // Pressing the button again while it waits cancels the capture; the check below then skips
        // the key scan.
        if (AccentButton("Press a key...  (Esc cancels)", ImVec2(width, 0))) capture_id_.clear();
        // Keys count from a later frame than the one that started the capture, so the key that
        // activated the button is not taken as the answer.
        if (!capture_id_.empty() && ImGui::GetFrameCount() > capture_frame_) {
            if (KeyPressed(Key::Escape)) {
                capture_id_.clear();
            } else {
                // Scans upwards and stops at the first hit, so of two keys pressed in the same
                // frame the lower code wins. The end is exclusive, which leaves gamepad keys out.
                for (int k = static_cast<int>(Key::Tab); k < static_cast<int>(kFirstGamepadKey);
                     ++k) {
                    if (static_cast<Key>(k) == Key::Escape) continue;
                    if (KeyPressed(static_cast<Key>(k))) {
                        capture_id_.clear();
                        result = static_cast<Key>(k);
                        break;
                    }
                }
            }
        }
    }
    ImGui::PopID();
    return result;
}

// Returns the key without storing it; saving is up to the caller. The label doubles as the capture
// id, so labels must differ between rows.
std::optional<Key> Ui::KeyBindRow(const char* label, const char* help, const std::string& current) {
    Row(label, help);
    return KeyCapture(label, current, -FLT_MIN);
}

}  // namespace qrv
