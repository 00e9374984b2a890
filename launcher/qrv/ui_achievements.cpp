// The widget kit's achievement views: the summary line, one card and a grid of cards.
#include <cstdio>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/launcher.h"
#include "launcher/qrv/ui.h"

namespace qrv {

// Draws achievements as a summary line and as fixed-height cards painted straight into the
// window's draw list. The grid takes its column count from the free width, splits that width among
// the columns and hands the entries to the card view in order. The views first end an open row
// table, since their items would otherwise land in one of its cells. The column and summary text
// helpers work on plain values and need no Ui object.
int AchievementColumns(float width, float scale, int max_columns) {
    int columns = width > 700 * scale ? 2 : 1;
    columns = std::min(columns, max_columns);
    // The floor comes after the cap, so a max_columns of 0 still gives 1; AchievementGrid divides
    // by this count.
    return std::max(columns, 1);
}

// The format itself is translated, so a translation must keep the same %d conversions in the same
// order. Text beyond 127 bytes is cut.
std::string AchievementSummaryText(int unlocked, int total, int points, int total_points) {
    char text[128];
    if (total_points < 1)
        std::snprintf(text, sizeof text, Translate("%d / %d unlocked"), unlocked, total);
    else
        std::snprintf(text, sizeof text, Translate("%d / %d unlocked     %d / %d G"), unlocked,
                      total, points, total_points);
    return text;
}

void Ui::AchievementSummary(int unlocked, int total, int points, int total_points) {
    CloseRows();
    ImGui::PushFont(fonts().bold);
    ImGui::TextUnformatted(AchievementSummaryText(unlocked, total, points, total_points).c_str());
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, U(4)));
}

void Ui::AchievementCardView(const AchievementCard& card, float width) {
    CloseRows();
    const Theme& t = theme();
    const float fs = ImGui::GetFontSize();
    const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
    const float h = U(86);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // Reserves the whole card as one layout item; the rest is painted over it without moving the
    // cursor, which lets the grid put the next card beside it with SameLine.
    ImGui::Dummy(ImVec2(w, h));
    ImDrawList* d = ImGui::GetWindowDrawList();
    d->AddRectFilled(o, ImVec2(o.x + w, o.y + h), Col(card.unlocked ? t.surface_hover : t.surface),
                     U(10));
    if (card.unlocked)
        d->AddRectFilled(o, ImVec2(o.x + U(4), o.y + h), Col(t.accent), U(10),
                         ImDrawFlags_RoundCornersLeft);
    float tx = o.x + U(18);
    if (card.icon) {
        const ImVec2 a(o.x + U(14), o.y + (h - U(60)) / 2);
        d->AddImageRounded(card.icon, a, ImVec2(a.x + U(60), a.y + U(60)), ImVec2(0, 0),
                           ImVec2(1, 1),
                           card.unlocked ? IM_COL32_WHITE : IM_COL32(105, 110, 125, 200), U(8));
        // With an icon the text starts 14 + 60 + 14 = 88 units from the card's left edge, without
        // one at 18.
        tx = a.x + U(60) + U(14);
    }
    const float r = o.x + w - U(14);
    ImFont* bold = fonts().bold ? fonts().bold : ImGui::GetFont();
    ImFont* regular = fonts().regular ? fonts().regular : ImGui::GetFont();
    d->AddText(bold, fs, ImVec2(tx, o.y + U(12)), Col(card.unlocked ? t.text : t.text_muted),
               Translate(card.title.c_str()));
    if (card.points > 0) {
        const std::string points = std::to_string(card.points) + " G";
        // Measured at the size it is drawn with, so that the points end exactly at the right
        // margin.
        const float pw = bold->CalcTextSizeA(0.9f * fs, FLT_MAX, 0, points.c_str()).x;
        d->AddText(bold, 0.9f * fs, ImVec2(r - pw, o.y + U(13)),
                   Col(card.unlocked ? t.accent : t.text_muted), points.c_str());
    }
    // A locked card without its own locked text shows the normal description.
    const std::string& text = !card.unlocked && !card.locked_description.empty()
                                  ? card.locked_description
                                  : card.description;
    d->AddText(regular, 0.84f * fs, ImVec2(tx, o.y + U(38)), Col(t.text_muted),
               Translate(text.c_str()), nullptr, r - tx);
    if (card.unlocked)
        d->AddText(bold, 0.72f * fs, ImVec2(tx, o.y + h - U(22)), Col(t.accent),
                   Translate("UNLOCKED"));
}

void Ui::AchievementGrid(const std::vector<AchievementCard>& cards, int max_columns) {
    CloseRows();
    const float w = ImGui::GetContentRegionAvail().x;
    const int columns = AchievementColumns(w, scale_, max_columns);
    if (cards.empty()) return;
    const float gap = U(12);
    // At scale 1 a width of 1000 gives two columns of (1000 - 12) / 2 = 494.
    const float card_w = (w - (columns - 1) * gap) / columns;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (i % columns != 0) ImGui::SameLine(0, gap);
        ImGui::PushID(static_cast<int>(i));
        AchievementCardView(cards[i], card_w);
        ImGui::PopID();
        // The extra gap follows a full row and also a last row that is only partly filled.
        if ((i + 1) % columns == 0 || i + 1 == cards.size()) ImGui::Dummy(ImVec2(0, gap / 2));
    }
}

}  // namespace qrv
