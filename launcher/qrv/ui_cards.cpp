// The widget kit's cards, task progress, texts, links and grids.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/launcher.h"
#include "launcher/qrv/ui.h"

namespace qrv {

// Draws the full-width blocks of a page: status and sponsor cards, task progress, key and value
// grids, headings, wrapped texts and links. The cards measure their text first, paint the
// background, then place the content and move the cursor below, because the draw list paints in
// call order. Most blocks end an open row table before drawing, while Help, Link and TaskProgress
// leave it open and so can sit inside a row. InfoGrid shares the line buffer and the table counter
// with the settings rows.
void Ui::ProgressBar(float fraction, ImVec2 size, const char* overlay, const Theme& theme) {
    if (fraction >= 0) {
        ImGui::ProgressBar(fraction, size, overlay);
        return;
    }
    // Dear ImGui 1.86 has no indeterminate bar: an empty bar with a sliding block under the
    // overlay text.
    ImGui::ProgressBar(0.0f, size, "");
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float w = max.x - min.x;
    const float block = w * 0.25f;
    // The phase runs from 0 to 1 in 1.25 seconds (1 / 0.8) and then starts again.
    const float t = static_cast<float>(std::fmod(ImGui::GetTime() * 0.8, 1.0));
    // The block starts fully left of the bar and ends fully right of it: in a bar 200 wide it is
    // 50 wide and moves from -50 to 200.
    const float x0 = min.x - block + (w + block) * t;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Without the clip the block would show outside the bar at both ends of its run.
    draw->PushClipRect(min, max, true);
    draw->AddRectFilled(ImVec2(x0, min.y), ImVec2(x0 + block, max.y), Col(theme.accent),
                        ImGui::GetStyle().FrameRounding);
    draw->PopClipRect();
    if (overlay && *overlay) {
        const ImVec2 ts = ImGui::CalcTextSize(overlay);
        draw->AddText(ImVec2(min.x + (w - ts.x) * 0.5f, min.y + (max.y - min.y - ts.y) * 0.5f),
                      Col(theme.text), overlay);
    }
}

// A progress of 0 or more puts a bar in place of the detail text; a negative one shows the detail
// if there is any.
void Ui::StatusCard(Status status, const char* title, const char* detail, float progress) {
    CloseRows();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float pad = U(10);
    const bool show_detail = detail && *detail && progress < 0;
    PushFontSized(fonts(), ImGui::GetFont(), 15);
    const char* detail_text = show_detail ? Translate(detail) : "";
    // The wrap width must match the one used for drawing below: text starts 48 units in and stops
    // 16 before the right edge, which makes 64. A different width would wrap into another number
    // of lines and the background would not fit.
    const float detail_h =
        show_detail ? ImGui::CalcTextSize(detail_text, nullptr, false, w - U(64)).y : U(15);
    ImGui::PopFont();
    const float h = pad + U(17) + ImGui::GetStyle().ItemSpacing.y + detail_h + pad;
    const Theme& t = theme();
    const ImVec4& bg =
        status == Status::Ok ? t.ok_bg : (status == Status::Busy ? t.surface : t.warning_bg);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + h), Col(bg), U(12));
    const ImVec2 c(origin.x + U(24), origin.y + h * 0.5f);
    if (status == Status::Busy) {
        // The arc spans 4.2 radians, about 240 degrees, and turns 5 radians a second, so one turn
        // takes about 1.26 seconds.
        const float a = static_cast<float>(5.0 * ImGui::GetTime());
        draw->PathArcTo(c, U(9), a, a + 4.2f, 24);
        draw->PathStroke(Col(t.accent), false, U(3));
    } else {
        draw->AddCircleFilled(c, U(9), Col(status == Status::Ok ? t.ok : t.warning), 24);
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x + U(48), origin.y + pad));
    // The group keeps the second line at the indented x; without it the cursor would return to the
    // window's left edge after the title.
    ImGui::BeginGroup();
    PushFontSized(fonts(), fonts().bold, 17);
    ImGui::PushStyleColor(ImGuiCol_Text, t.text);
    ImGui::TextUnformatted(Translate(title));
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.88f, 0.92f, 0.96f, 1));
    if (progress >= 0) {
        ImGui::ProgressBar(progress, ImVec2(w - U(64), U(6)), "");
    } else if (show_detail) {
        PushFontSized(fonts(), ImGui::GetFont(), 15);
        // The wrap position is relative to the window, hence the subtraction of the window's
        // screen position.
        ImGui::PushTextWrapPos(origin.x + w - U(16) - ImGui::GetWindowPos().x);
        ImGui::TextUnformatted(detail_text);
        ImGui::PopTextWrapPos();
        ImGui::PopFont();
    }
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + h + U(6)));
    // An empty item lets the layout go on from the moved cursor with the usual item spacing.
    ImGui::Dummy(ImVec2(0, 0));
}

// Draws nothing and returns false unless the task is running. A negative fraction drops the
// percentage and gives the sliding bar; 0.42 reads as the label followed by "42%".
bool Ui::TaskProgress(Task& task) {
    if (task.state() != Task::Running) return false;
    const float f = task.fraction();
    const std::string label = Translate(task.label().c_str());
    char text[160];
    if (f >= 0)
        std::snprintf(text, sizeof text, "%s %.0f%%", label.c_str(), f * 100.0);
    else
        std::snprintf(text, sizeof text, "%s", label.c_str());
    // Leaves 90 units and one item spacing for the Cancel button on the same line.
    const float width = ImGui::GetContentRegionAvail().x - U(90) - ImGui::GetStyle().ItemSpacing.x;
    ProgressBar(f, ImVec2(width, 0), text, theme());
    ImGui::SameLine();
    // A cancelled task can still be running for a while; the button stays visible but cannot be
    // pressed again.
    ImGui::BeginDisabled(task.cancelled());
    std::string cancel = std::string(Translate("Cancel")) + "##task";
    if (ImGui::Button(cancel.c_str(), ImVec2(-FLT_MIN, 0))) task.Cancel();
    NoteItem("task/Cancel");
    ImGui::EndDisabled();
    return true;
}

// Lays two pairs side by side in four columns, so pair 3 lands in columns 2 and 3 of the second
// row. Column widths are shared out in proportion to the widest text in each.
void Ui::InfoGrid(const std::vector<std::pair<std::string, std::string>>& pairs) {
    CloseRows();
    char id[32];
    std::snprintf(id, sizeof id, "##rows%d", table_count_++);
    BeginRowLines();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, U(5)));
    if (!ImGui::BeginTable(id, 4, ImGuiTableFlags_SizingStretchProp)) {
        // EndTable may only follow a BeginTable that returned true, but the style variable was
        // already pushed and has to come off here too.
        ImGui::PopStyleVar();
        return;
    }
    // Starting at 1 keeps a column with no text, as with a single pair, from getting a weight of
    // zero.
    float weights[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < pairs.size(); ++i) {
        const size_t c = 2 * (i % 2);
        // Keys are measured in the same bold font they are drawn in, otherwise the weights would
        // not match the text.
        PushFontSized(fonts(), fonts().bold, 17);
        weights[c] = std::max(weights[c], ImGui::CalcTextSize(Translate(pairs[i].first)).x);
        ImGui::PopFont();
        weights[c + 1] =
            std::max(weights[c + 1], ImGui::CalcTextSize(Translate(pairs[i].second)).x);
    }
    for (float weight : weights)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, weight);
    for (size_t i = 0; i < pairs.size(); ++i) {
        ImGui::TableNextColumn();
        // The line belongs above every row but the first. It is noted after entering the row's
        // first cell, because AddRowLine reads the cursor there.
        if (i >= 2 && i % 2 == 0) AddRowLine();
        PushFontSized(fonts(), fonts().bold, 17);
        ImGui::TextUnformatted(Translate(pairs[i].first));
        ImGui::PopFont();
        ImGui::TableNextColumn();
        ImGui::PushStyleColor(ImGuiCol_Text, theme().text_muted);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(Translate(pairs[i].second));
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
    // Has to follow EndTable directly, since the bottom line is taken from the table's rectangle
    // as the last item.
    DrawRowLines();
}

void Ui::Heading(const char* text) {
    CloseRows();
    ImGui::Dummy(ImVec2(0, U(10)));
    PushFontSized(fonts(), fonts().bold, 19);
    ImGui::TextUnformatted(Translate(text));
    ImGui::PopFont();
}

void Ui::Paragraph(const char* text) {
    CloseRows();
    ImGui::PushStyleColor(ImGuiCol_Text, theme().text_muted);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Translate(text));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Does not end the row table, so it can add small muted text inside a cell; Paragraph is the
// variant that ends it.
void Ui::Help(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme().text_muted);
    PushFontSized(fonts(), ImGui::GetFont(), 15);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Translate(text));
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::PopStyleColor();
}

void Ui::Spacer(float height) {
    CloseRows();
    ImGui::Dummy(ImVec2(0, U(height)));
}

// Returns whether the contents should be drawn; a collapsing header needs no closing call. The
// default applies until ImGui has stored a state for this header, which it finds by the translated
// title.
bool Ui::Section(const char* title, bool open_by_default) {
    CloseRows();
    ImGui::Dummy(ImVec2(0, U(10)));
    PushFontSized(fonts(), fonts().bold, 19);
    const bool open = ImGui::CollapsingHeader(Translate(title),
                                              open_by_default ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    NoteItem((std::string("section/") + title).c_str());
    ImGui::PopFont();
    return open;
}

// An empty address gives plain text with no click area and no underline. The layout cursor is put
// back afterwards, so the caller must reserve the space itself.
float LinkText(ImDrawList* draw, const char* id, ImVec2 pos, ImFont* font, float size, ImU32 colour,
               const char* text, const std::string& address) {
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    bool hovered = false;
    if (!address.empty()) {
        ImGui::PushID(id);
        const ImVec2 saved = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(pos);
        // ImGui does not accept an invisible button of zero size, which an empty text would
        // otherwise ask for.
        if (ImGui::InvisibleButton("##link", ImVec2(std::max(ts.x, 1.0f), std::max(ts.y, 1.0f))))
            OpenUrl(address);
        hovered = ImGui::IsItemHovered();
        if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("%s", address.c_str());
        }
        ImGui::SetCursorScreenPos(saved);
        ImGui::PopID();
    }
    draw->AddText(font, size, pos, colour, text);
    if (!address.empty() && !hovered) {
        // The underline is 6% of the text height but at least one pixel: 1.8 for a height of 30, 1
        // for a height of 15. It disappears while the mouse is over the link.
        const float t = std::max(1.0f, 0.06f * ts.y);
        draw->AddLine(ImVec2(pos.x, pos.y + ts.y - t), ImVec2(pos.x + ts.x, pos.y + ts.y - t),
                      colour, t);
    }
    return ts.x;
}

void Ui::Link(const char* label, const std::string& address) {
    PushFontSized(fonts(), ImGui::GetFont(), 15);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float w = LinkText(ImGui::GetWindowDrawList(), label, pos, ImGui::GetFont(),
                             ImGui::GetFontSize(), Col(theme().highlight), label, address);
    ImGui::SetCursorScreenPos(pos);
    // LinkText leaves the cursor where it was, so this item advances the layout past the text.
    ImGui::Dummy(ImVec2(w, ImGui::GetFontSize()));
    ImGui::PopFont();
}

// With no sponsor address configured it still ends the row table, then draws nothing.
void Ui::SponsorCard(const char* title, const char* body) {
    CloseRows();
    const SponsorLink& link = launcher_->config_.sponsor;
    if (link.url.empty()) return;
    const Theme& t = theme();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float pad = U(12);
    const char* title_text = Translate(title);
    const char* body_text = Translate(body);
    // The 180 units hold the 160 unit button and a gap of 20. At scale 1 a card 600 wide wraps at
    // 600 - 180 - 24 = 396; a narrow one never goes below 160.
    const float wrap = std::max(U(160), w - U(180) - 2 * pad);
    const float th = ImGui::CalcTextSize(title_text, nullptr, false, wrap).y;
    const float bh = ImGui::CalcTextSize(body_text, nullptr, false, wrap).y;
    const float h = 2 * pad + std::max(U(34 + 4 + 15), th + U(6) + bh);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The border is a filled rectangle with a second one laid 2 pixels inside it, whose radius is
    // 2 smaller so that the corners stay even.
    draw->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + h), Col(t.border), pad);
    draw->AddRectFilled(ImVec2(origin.x + 2, origin.y + 2),
                        ImVec2(origin.x + w - 2, origin.y + h - 2), Col(t.panel_bg), pad - 2);
    // A null font and size 0 select the current font and size, the same ones CalcTextSize measured
    // with above.
    draw->AddText(nullptr, 0, ImVec2(origin.x + pad, origin.y + pad), Col(t.text), title_text,
                  nullptr, wrap);
    draw->AddText(nullptr, 0, ImVec2(origin.x + pad, origin.y + pad + th + U(6)), Col(t.text_muted),
                  body_text, nullptr, wrap);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + w - pad - U(160), origin.y + pad));
    ImGui::PushStyleColor(ImGuiCol_Button, t.sponsor_button);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, t.sponsor_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, t.sponsor_active);
    if (ImGui::Button(Translate(link.label.c_str()), ImVec2(U(160), U(34)))) OpenUrl(link.url);
    ImGui::PopStyleColor(3);
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + h + U(6)));
    ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace qrv
