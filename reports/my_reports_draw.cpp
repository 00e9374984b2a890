// Drawing of the My reports panel: header, one row per report, the expanded report's card.
#include <algorithm>
#include <cmath>

#include "launcher/qrv/ui.h"
#include "reports/my_reports.h"
#include "reports/report_status_texts.h"
#include "reports/ui_text.h"
#include "text/interface_lookup.h"

namespace mb {
namespace {

// Removal wins over the update mark: a report that is both unavailable and unseen reads "No longer
// available", never both.
std::string StatusText(const TrackedReport& report) {
    std::string line = ReportStatusLine(report);
    if (report.unavailable) return line + " \xC2\xB7 " + Tr("No longer available");
    if (report.unseen) return line + " \xC2\xB7 " + Tr("Updated");
    return line;
}

std::string DateOf(int64_t ms) {
    // Stored times are in milliseconds and LogDateText gets whole seconds, so 1500 becomes 1.
    return LogDateText(ms / 1000, PortugueseUi());
}

// Adds one row to the two-column table that the caller has open. The label is translated here but
// the value is shown as given, so a caller with a translatable value must pass it through Tr
// first.
void Fact(qrv::Ui& ui, const char* label, const std::string& value, bool emphasised) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ui::Text(ui.fonts(), ui.fonts().bold, 16, ui.theme().text, Tr(label), false);
    ImGui::TableSetColumnIndex(1);
    ui::Text(ui.fonts(), nullptr, 16, emphasised ? ui.theme().text : ui.theme().text_muted, value);
}

}  // namespace

// Runs once per frame on the UI thread. The facts are stored before Collect, so whatever it
// triggers sees this frame's values, and finished worker records are taken in before anything is
// drawn from them.
void MyReports::Draw(qrv::Ui& ui, const ReportFacts& facts) {
    facts_ = facts;
    Collect();
    // A wanted refresh waits here until the running check has been collected. The flag is cleared
    // before Refresh, so a request raised during that call is not lost.
    if (refresh_requested_ && !status_check_) {
        refresh_requested_ = false;
        Refresh(false);
    }
    DrawHeader(ui);
    if (history_.reports.empty()) {
        ui.Paragraph("No reports sent from this PC");
        return;
    }
    DrawReports(ui);
}

void MyReports::DrawHeader(qrv::Ui& ui) {
    const float s = ui.scale();
    ui.EndRows();
    ImGui::Dummy(ImVec2(0, 10 * s));
    ImGui::AlignTextToFramePadding();
    // The title is measured while its own font is pushed; after PopFont the same call would give
    // the width in another size.
    qrv::PushFontSized(ui.fonts(), ui.fonts().bold, 19);
    const char* title = Tr("My reports");
    float title_width = ImGui::CalcTextSize(title).x;
    ImGui::TextUnformatted(title);
    ImGui::PopFont();
    if (!history_.reports.empty()) {
        const char* refresh = Tr("Refresh");
        const char* checking = Tr("Checking...");
        const ImGuiStyle& style = ImGui::GetStyle();
        // Sized for the longer of the two labels, so the button keeps its width and place when it
        // changes between them.
        float width = std::max(ImGui::CalcTextSize(refresh).x, ImGui::CalcTextSize(checking).x) +
                      2 * style.FramePadding.x + 16 * s;
        ImGui::SameLine();
        float avail = ImGui::GetContentRegionAvail().x;
        // The terms common to both sides cancel out, leaving avail >= width. With 300 left after
        // the title and a width of 120, the cursor moves 180 to the right and the button ends at
        // the right edge. When it doesn't fit, NewLine undoes the SameLine and the button goes
        // below the title.
        if (avail + title_width + style.ItemSpacing.x >=
            title_width + style.ItemSpacing.x + width) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - width);
        } else {
            ImGui::NewLine();
        }
        // Read once, so that the label, the disabled state and the click test agree even if
        // Refresh starts a check halfway through.
        bool busy = status_check_ != nullptr;
        ImGui::BeginDisabled(busy);
        if (ui.Button(busy ? "Checking..." : "Refresh", ImVec2(width, 0)) && !busy) Refresh(true);
        ImGui::EndDisabled();
    }
    ui.Help("Only reports sent from this PC are listed here.");
    if (check_failed_)
        ui::Text(ui.fonts(), nullptr, 15, ui.theme().warning,
                 Tr("Could not check for updates. The last known status is shown."));
}

void MyReports::DrawReports(qrv::Ui& ui) {
    // Filled by the buttons inside the loop and acted on after it, so the open ticket and the list
    // stay the same for every row of this frame.
    std::string toggle, remove;
    // The loop works on a copy: marks cleared while drawing change the history.
    std::vector<TrackedReport> reports = history_.reports;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].ticket == expanded_ticket_)
            DrawExpanded(ui, reports[i], static_cast<int>(i), toggle, remove);
        else
            DrawRow(ui, reports[i], static_cast<int>(i), toggle);
    }
    ui.EndRows();
    // "View details" and "Close details" both end up here, so when closing, Open receives the
    // ticket that is already expanded.
    if (!toggle.empty()) Open(toggle);
    if (!remove.empty()) Hide(remove);
}

void MyReports::DrawRow(qrv::Ui& ui, const TrackedReport& report, int index, std::string& toggle) {
    const float s = ui.scale();
    std::string preview = ReportPreview(report.description);
    ui.RowLeft(report.ticket.c_str(), preview.c_str());
    ui::Text(ui.fonts(), nullptr, 15, ui.theme().accent, StatusText(report));
    // The dot goes straight to the draw list, which doesn't move the layout cursor, so the cursor
    // is moved past it by hand: at scale 1 that is a diameter of 7 plus a gap of 6, 13 pixels in
    // all.
    if (report.message_unseen) {
        qrv::PushFontSized(ui.fonts(), ui.fonts().bold, 15);
        ImVec2 p = ImGui::GetCursorScreenPos();
        float r = 3.5f * s;
        float line = ImGui::GetTextLineHeight();
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + r, p.y + line / 2), r,
                                                    qrv::Col(ui.theme().accent));
        ImGui::SetCursorScreenPos(ImVec2(p.x + 2 * r + 6 * s, p.y));
        ImGui::PushStyleColor(ImGuiCol_Text, ui.theme().accent);
        ImGui::TextUnformatted(Tr("New reply"));
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ui::Text(ui.fonts(), nullptr, 15, ui.theme().text_muted, DateOf(report.submitted_at));
    ui.RowControl();
    // Every row has a button with the same label, and ImGui derives a widget's identity from its
    // label; without the index, the buttons would clash.
    ImGui::PushID(index);
    // A width of -FLT_MIN makes ImGui stretch the button to the right edge of the available space.
    if (ui.Button("View details", ImVec2(-FLT_MIN, 0))) toggle = report.ticket;
    ImGui::PopID();
}

// Draws the open report as a card whose height is known only once its content is laid out. The
// content therefore goes to draw channel 1 first, and the background is added to channel 0
// afterwards, which the merge puts underneath. Each ID, indent, wrap and channel change must be
// undone before returning, so an early return in between would upset the rest of the window.
void MyReports::DrawExpanded(qrv::Ui& ui, const TrackedReport& report, int index,
                             std::string& toggle, std::string& remove) {
    const float s = ui.scale();
    const qrv::Theme& t = ui.theme();
    ui.EndRows();
    // The reply is remembered because the mark will be gone from next frame's copy of the history.
    // MarkSeen reports whether it changed anything, which keeps the history from being saved on
    // every frame. The report passed in is a copy, so its status line still says "Updated" for
    // this one frame.
    if (report.message_unseen) reply_ticket_ = report.ticket;
    if (history_.MarkSeen(report.ticket)) SaveHistory();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImVec2 top_left = ImGui::GetCursorScreenPos();
    float card_width = ImGui::GetContentRegionAvail().x;
    if (scroll_to_expanded_) {
        scroll_to_expanded_ = false;
        ImVec2 inner_min = ImGui::GetWindowPos();
        float bottom = inner_min.y + ImGui::GetWindowHeight();
        // Scrolls only if the card starts above the window or too close to its bottom. With a
        // window from 100 to 700 at scale 1, a card top at 580 is past 560 and is moved to about a
        // tenth of the way down the window; one at 300 stays where it is.
        if (top_left.y < inner_min.y || top_left.y > bottom - 140 * s)
            ImGui::SetScrollFromPosY(top_left.y - inner_min.y, 0.1f);
    }
    ImGui::PushID(index);
    ImGui::Dummy(ImVec2(0, 12 * s));
    ImGui::Indent(12 * s);
    // The cursor is already indented by 12, so adding the card width less 36 puts the wrap edge 24
    // inside the card's right side. The tables use inner instead, which leaves 12 on either side.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + card_width - 36 * s);
    float inner = card_width - 24 * s;
    if (ImGui::BeginTable("##summary", 2, ImGuiTableFlags_SizingStretchProp, ImVec2(inner, 0))) {
        // The button column follows 34% of the card between 280 and 360, but never takes more than
        // 40%. At scale 1, an inner width of 900 gives 306; at 600, the floor of 280 is cut to
        // 240.
        float action = std::min(0.4f * inner, std::min(360 * s, std::max(280 * s, 0.34f * inner)));
        ImGui::TableSetupColumn("summary", ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableSetupColumn(
            "action", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, action);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        float cell_top = ImGui::GetCursorPosY();
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, report.ticket, false);
        ui::Text(ui.fonts(), nullptr, 15, t.text_muted, ReportPreview(report.description));
        ui::Text(ui.fonts(), nullptr, 15, t.accent, StatusText(report));
        ui::Text(ui.fonts(), nullptr, 15, t.text_muted, DateOf(report.submitted_at));
        // After the last line the cursor also includes one item spacing, which is taken off to get
        // the true text height. A summary of 90 beside a button of 30 moves the button down by 30,
        // centring it.
        float summary_height = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y - cell_top;
        ImGui::TableSetColumnIndex(1);
        float shift = (summary_height - ImGui::GetFrameHeight()) / 2;
        if (shift > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + shift);
        if (ui.Button("Close details", ImVec2(-FLT_MIN, 0))) toggle = report.ticket;
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 8 * s));
    if (report.unavailable) {
        ui::Text(
            ui.fonts(), nullptr, 15, t.warning,
            Tr("This report was removed from the online service. The last known status is shown."));
        ImGui::Dummy(ImVec2(0, 8 * s));
    }
    if (!report.player_message.empty()) {
        DrawMessage(ui, report);
        ImGui::Dummy(ImVec2(0, 8 * s));
    }
    DrawPlayerTest(ui, report);
    if (ImGui::BeginTable("##facts", 2, ImGuiTableFlags_SizingStretchProp, ImVec2(inner, 0))) {
        // At scale 1 the label column takes 28% of the inner width, held between 130 and 220, so
        // 600 gives 168.
        float label = std::min(220 * s, std::max(130 * s, 0.28f * inner));
        ImGui::TableSetupColumn(
            "label", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, label);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 1);
        // Null means that there is no text for this status; the raw status word is then shown
        // untranslated instead of an empty row.
        const char* status = ReportStatusText(report.status);
        Fact(ui, "Report ID", report.ticket, false);
        Fact(ui, "Submitted", DateOf(report.submitted_at), false);
        Fact(ui, "Description", report.description, false);
        Fact(ui, "Selected log", report.log_file, false);
        Fact(ui, "Game build", report.game_build, false);
        Fact(ui, "Launcher version", report.launcher_version, false);
        Fact(ui, "Status", status ? std::string(Tr(status)) : report.status, false);
        Fact(ui, "Status updated", DateOf(report.status_updated_at), false);
        if (report.status == "fixed" && !report.fixed_version.empty())
            Fact(ui, "Fixed in version", report.fixed_version, true);
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 8 * s));
    DrawActions(ui, report, remove);
    if (sent_report_ticket_ == report.ticket) DrawSentReport(ui);
    ImGui::Dummy(ImVec2(0, 12 * s));
    // Measured after the closing gap, so that the background covers the lower padding as well.
    float bottom = ImGui::GetCursorScreenPos().y;
    ImGui::PopTextWrapPos();
    ImGui::Unindent(12 * s);
    draw->ChannelsSetCurrent(0);
    // Corners are floored to whole pixels to keep the edges sharp. The border is the outer
    // rectangle showing around a smaller one, 2 pixels at scale 1 and 3 at scale 2; the inner
    // radius shrinks by the same amount so that both curves run parallel.
    ImVec2 a(std::floor(top_left.x), std::floor(top_left.y));
    ImVec2 b(std::floor(top_left.x + card_width), std::floor(bottom));
    float border = std::max(std::floor(s + 0.5f), 1.0f) + 1;
    draw->AddRectFilled(a, b, qrv::Col(t.border), 12 * s);
    ImVec2 ia(a.x + border, a.y + border), ib(b.x - border, b.y - border);
    draw->AddRectFilled(ia, ib, qrv::Col(t.panel_bg), 12 * s - border);
    draw->AddRectFilled(ia, ib, qrv::Col(t.surface, 0.35f), 12 * s - border);
    draw->ChannelsMerge();
    ImGui::PopID();
}

// Measures the text, paints the box through the draw list, then reserves the same area in the
// layout. The sizes used for measuring and for painting must stay equal, or the text will run out
// of its box.
void MyReports::DrawMessage(qrv::Ui& ui, const TrackedReport& report) {
    const float s = ui.scale();
    const qrv::Theme& t = ui.theme();
    const float pad = 12 * s, bar = 4 * s;
    // Still true after the history mark is cleared, because DrawExpanded stored the ticket
    // beforehand; it adds the badge and strengthens the outline.
    bool fresh = report.ticket == reply_ticket_;
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x - 12 * s;
    ImFont* bold17 = qrv::SizedFont(ui.fonts(), ui.fonts().bold, 17);
    ImFont* bold15 = qrv::SizedFont(ui.fonts(), ui.fonts().bold, 15);
    ImFont* regular16 =
        qrv::SizedFont(ui.fonts(), ui.fonts().regular ? ui.fonts().regular : ImGui::GetFont(), 16);
    const char* title = Tr("Message from developer");
    const char* badge = Tr("New reply");
    float title_h = bold17 ? bold17->FontSize : ImGui::GetTextLineHeight();
    ImVec2 badge_size =
        bold15 ? bold15->CalcTextSizeA(bold15->FontSize, FLT_MAX, 0, badge) : ImVec2(0, 0);
    float pill_h = badge_size.y + 4 * s;
    float header = fresh ? std::max(title_h, pill_h) : title_h;
    // Held at 1 or more because ImGui takes a wrap width of 0 as no wrapping at all. At scale 1, a
    // box 500 wide leaves 472 for the text.
    float wrap = std::max(1.0f, w - 2 * pad - bar);
    ImVec2 text_size =
        regular16->CalcTextSizeA(regular16->FontSize, FLT_MAX, wrap, report.player_message.c_str());
    ImVec2 a(std::floor(p.x), std::floor(p.y));
    // At scale 1, a header of 21 and a text of 32 give 12 + 21 + 6 + 32 + 12 = 83 in height.
    ImVec2 b(std::floor(p.x + w), std::floor(p.y + pad + header + 6 * s + text_size.y + pad));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float line = std::max(std::floor(s + 0.5f), 1.0f) + 1;
    draw->AddRectFilled(a, b, qrv::Col(t.accent, 0.12f), 8 * s);
    draw->AddRect(a, b, qrv::Col(t.accent, fresh ? 1.0f : 0.45f), 8 * s, 0, line);
    draw->AddRectFilled(a, ImVec2(a.x + bar, b.y), qrv::Col(t.accent), 8 * s,
                        ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft);
    float header_top = a.y + pad;
    draw->AddText(bold17, bold17->FontSize,
                  ImVec2(a.x + bar + pad, header_top + (header - title_h) / 2), qrv::Col(t.accent),
                  title);
    if (fresh) {
        // The pill is placed from the box's right edge inwards. Its 16 extra pixels of width are 8
        // on each side of the text, matching the text offset below.
        float pill_w = badge_size.x + 16 * s;
        ImVec2 pa(b.x - pad - pill_w, header_top + (header - pill_h) / 2);
        draw->AddRectFilled(pa, ImVec2(pa.x + pill_w, pa.y + pill_h), qrv::Col(t.accent),
                            pill_h / 2);
        draw->AddText(bold15, bold15->FontSize, ImVec2(pa.x + 8 * s, pa.y + 2 * s),
                      qrv::Col(t.accent_text), badge);
    }
    draw->AddText(regular16, regular16->FontSize,
                  ImVec2(a.x + bar + pad, header_top + header + 6 * s), qrv::Col(t.text),
                  report.player_message.c_str(), nullptr, wrap);
    // Draw list calls take up no room in the layout; without this, the next widget would be drawn
    // over the message.
    ImGui::Dummy(ImVec2(b.x - a.x, b.y - a.y));
}

// Shows the question, the confirmation or the invitation to send a new report, as PlayerTestOf
// decides. With None it returns before the closing gap, so no empty space is left on the card.
void MyReports::DrawPlayerTest(qrv::Ui& ui, const TrackedReport& report) {
    const float s = ui.scale();
    const qrv::Theme& t = ui.theme();
    PlayerTest test = PlayerTestOf(report);
    if (test == PlayerTest::None) return;
    if (test == PlayerTest::Asking) {
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, Tr("Did this fix the issue?"), false);
        // An answer being sent for any report blocks both buttons, since there is only one
        // feedback_send_; the "Sending..." line below appears only on the card it belongs to.
        bool busy = feedback_send_ != nullptr;
        ImGui::BeginDisabled(busy);
        const float pad = 2 * ImGui::GetStyle().FramePadding.x;
        // ui.Button is given the English text, so the translated text is fetched separately to
        // size the buttons.
        const char* yes = Tr("Yes, fixed");
        const char* no = Tr("No, still happening");
        if (ui.Button("Yes, fixed", ImVec2(ImGui::CalcTextSize(yes).x + pad, 0)))
            SendFeedback(report, "fixed");
        float no_width = ImGui::CalcTextSize(no).x + pad;
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < ImGui::GetStyle().ItemSpacing.x + no_width)
            ImGui::NewLine();
        if (ui.Button("No, still happening", ImVec2(no_width, 0)))
            SendFeedback(report, "not_fixed");
        ImGui::EndDisabled();
        // Looks at feedback_send_ again instead of busy, so a send started by a click just above
        // can show in the same frame. It also hides the failure of an earlier attempt while a new
        // one is running.
        if (feedback_send_ && feedback_send_->ticket == report.ticket) {
            ui::Text(ui.fonts(), nullptr, 15, t.text_muted, Tr("Sending..."), false);
        } else if (failed_feedback_ticket_ == report.ticket) {
            ui::Text(ui.fonts(), nullptr, 15, t.warning,
                     Tr(failed_feedback_outcome_ == FeedbackOutcome::Unreachable
                            ? "Could not reach the online service. Your answer was not sent."
                            : "Your answer could not be sent. Try again later."));
        }
    } else if (test == PlayerTest::ConfirmedFixed) {
        ui::Text(ui.fonts(), nullptr, 15, t.accent, Tr("You confirmed that this issue is fixed"));
    } else {
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, Tr("The issue is still happening"),
                 false);
        ui::Text(ui.fonts(), nullptr, 15, t.text_muted,
                 Tr("Please send a new Bug Report so we can receive fresh logs"));
        if (ui.Button("Send a new report")) new_report_requested = true;
    }
    ImGui::Dummy(ImVec2(0, 8 * s));
}

void MyReports::DrawActions(qrv::Ui& ui, const TrackedReport& report, std::string& remove) {
    // Only one sent report can be read at a time, so a read for one report also disables this
    // button on another card.
    bool loading = sent_report_read_ != nullptr;
    bool open = sent_report_ticket_ == report.ticket;
    ImGui::BeginDisabled(loading);
    bool pressed = ui.Button(loading ? "Loading..." : (open ? "Hide report" : "What was sent"));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ConfirmRemoval(ui)) remove = report.ticket;
    ui::Text(ui.fonts(), nullptr, 15, ui.theme().text_muted,
             Tr("Removes it from this list only. The report stays with the developer."));
    // Acts after the row is laid out but before DrawExpanded compares sent_report_ticket_, so
    // hiding the report takes effect in the same frame.
    if (pressed && !loading) {
        if (open)
            ForgetSentReport();
        else
            ReadSentReport(report);
    }
}

void MyReports::DrawSentReport(qrv::Ui& ui) {
    if (sent_report_unavailable_)
        ui::Text(ui.fonts(), nullptr, 15, ui.theme().warning,
                 Tr("This report is no longer available online."), false);
    // The size includes the terminating null that data() provides. ReadOnly is essential: an
    // editable field would write into the string's buffer without the string knowing its new
    // length. A text field, unlike plain text, lets the user select and copy.
    if (!sent_report_text_.empty())
        ImGui::InputTextMultiline(
            "##sent", sent_report_text_.data(), sent_report_text_.size() + 1,
            ImVec2(ImGui::GetContentRegionAvail().x - 12 * ui.scale(), 300 * ui.scale()),
            ImGuiInputTextFlags_ReadOnly);
}

// Returns true only in the frame in which "Remove" is pressed. OpenPopup and BeginPopupModal must
// run under the same ID stack, here the card's index, or the popup won't be found.
bool MyReports::ConfirmRemoval(qrv::Ui& ui) {
    const float s = ui.scale();
    if (ui.Button("Remove from this PC")) ImGui::OpenPopup("##remove");
    bool confirmed = false;
    // The padding is read when the popup window begins, so it must be pushed before that, and
    // popped whether or not the popup is open.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24 * s, 20 * s));
    if (ImGui::BeginPopupModal("##remove", nullptr,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::PushFont(ui.fonts().bold ? ui.fonts().bold : ImGui::GetFont());
        ImGui::TextUnformatted(Tr("Remove this report from this PC?"));
        ImGui::PopFont();
        // Also sets a minimum width, as the window resizes itself to its content.
        ImGui::Dummy(ImVec2(320 * s, 6 * s));
        if (ui.AccentButton("Remove", ImVec2(150 * s, 0))) {
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        // A click outside doesn't close a modal popup, so Escape is handled here as a second way
        // to cancel.
        if (ui.Button("Cancel", ImVec2(150 * s, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
    return confirmed;
}

}  // namespace mb
