// Drawing of the Bug Report page: the four numbered steps, the result and My reports.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/platform/paths.h"
#include "launcher/qrv/desktop.h"
#include "launcher/qrv/ui.h"
#include "reports/bug_report_page.h"
#include "reports/ui_text.h"
#include "text/interface_lookup.h"

namespace mb {
namespace {

// Keeps the description at its limit of characters while the player types or pastes.
int KeepDescriptionShort(ImGuiInputTextCallbackData* data) {
    // The limit counts characters while ImGui edits bytes, so the limit is first turned into a
    // byte offset and everything from there on is deleted. This covers a long paste as well as
    // single keys.
    std::string_view text(data->Buf, static_cast<size_t>(data->BufTextLen));
    size_t keep = BytesOfCharacters(text, kDescriptionCharacters);
    if (keep < text.size())
        data->DeleteChars(static_cast<int>(keep), data->BufTextLen - static_cast<int>(keep));
    return 0;
}

// At f = 0 the result is a and at f = 1 it has the colour of b, but the alpha is taken from a
// throughout.
ImVec4 Mix(const ImVec4& a, const ImVec4& b, float f) {
    return ImVec4(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w);
}

}  // namespace

void BugReportPage::WarningText(qrv::Ui& ui, const char* text) {
    ui::Text(ui.fonts(), nullptr, ImGui::GetFontSize(), ui.theme().warning, Tr(text));
}

// Draws one frame of the page. Results of background work are collected first, then the log scan
// decides whether the form can appear at all, and the numbered steps follow in order with My
// reports below them.
void BugReportPage::Draw(qrv::Ui& ui, const ReportFacts& facts) {
    CollectDelivery();
    CollectDumpRetry();
    int frame = ImGui::GetFrameCount();
    // A gap in the frame numbers means the page was not drawn in the previous frame, so it has
    // just been opened again. After frame 100, frame 101 does nothing here, while frame 250
    // refreshes the list.
    if (frame > last_frame_ + 1) my_reports_.Refresh(false);
    last_frame_ = frame;
    CollectLogScan();
    if (!logs_scanned_) {
        // Reached on every frame until logs_scanned_ is set, so StartLogScan has to cope with
        // being called while a scan is already running.
        StartLogScan();
        ui.StatusCard(qrv::Status::Busy, "Loading Bug Report...", "Scanning recent game logs.", -1);
        return;
    }
    // A warning goes away as soon as the draft no longer earns it, for example when the
    // description becomes long enough. This line only clears a verdict and does not raise a new
    // one, so no warning appears merely from typing.
    if (CheckDraft(description_, !logs_.empty()) != draft_verdict_) draft_verdict_ = 0;
    const float s = ui.scale();
    // Starts the page closer to its top edge, but never above the window's first line, where
    // the shell would clip it.
    ImGui::SetCursorPosY(
        std::max(ImGui::GetCursorPosY() - std::floor(18 * s), ImGui::GetCursorStartPos().y));
    ui::Text(ui.fonts(), nullptr, ImGui::GetFontSize(), ui.theme().accent,
             Tr("No personal user data is intentionally included."));
    ui.Paragraph(
        "Before anything is sent, the launcher takes addresses, user and computer names, private "
        "folders and "
        "passwords out of the selected log. Automatic filtering cannot promise to catch "
        "everything, so open the "
        "preview if you want to check what goes out.");
    if (my_reports_.HasUpdates()) {
        // With both kinds of news waiting, the reply decides the wording.
        bool reply = my_reports_.HasNewReply();
        if (ui.ButtonRow(reply ? "A report has a new reply" : "A report has an update",
                         reply ? "The developer replied to one of your reports."
                               : "Its status changed since you last looked.",
                         "Show", false))
            my_reports_.ShowUpdate();
    }
    // Read once and handed to all four steps, so a send started further down does not change the
    // state of the controls halfway through the frame.
    bool is_busy = busy();
    // Remembers where the form begins so that a request for a new report from My reports can
    // scroll back to it at the end of this function.
    form_top_ = ImGui::GetCursorPosY();
    ui.Heading("1. Report the problem");
    DrawDescription(ui, is_busy);
    ui.Heading("2. Choose one game log");
    DrawLogs(ui, is_busy);
    ui.Heading("3. Preview what will be sent");
    DrawPreview(ui, facts, is_busy);
    ui.Heading("4. Send");
    DrawSend(ui, facts, is_busy);
    ui.EndRows();
    my_reports_.Draw(ui, facts);
    ui.EndRows();
    if (my_reports_.new_report_requested) {
        // The request is cleared as it is served; otherwise the page would be pulled back to the
        // form on every frame.
        my_reports_.new_report_requested = false;
        ImGui::SetScrollY(form_top_);
    }
}

// Verdict 1 means that the description is too short. It tints the field, moves the keyboard focus
// there once and shows the message beside the counter.
void BugReportPage::DrawDescription(qrv::Ui& ui, bool is_busy) {
    const float s = ui.scale();
    if (draft_verdict_ == 1 && attention_) {
        attention_ = false;
        // The focus goes to the next widget submitted, so no other widget may come between this
        // call and the text field.
        ImGui::SetKeyboardFocusHere();
    }
    ImVec4 frame = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    if (draft_verdict_ == 1) {
        double t = Now() - verdict_time_;
        // The tint starts at 0.16 + 0.34 = 0.50 and fades over 0.9 seconds to 0.16, where it stays
        // while the verdict stands. After 0.45 seconds it is 0.33.
        float f = 0.16f + 0.34f * std::max(0.0f, 1.0f - static_cast<float>(t) / 0.9f);
        frame = Mix(frame, ui.theme().warning, f);
    }
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::BeginDisabled(is_busy);
    // The buffer size is a limit in bytes and the callback applies the one in characters, so
    // description_ must have room for a full text of multibyte characters.
    bool changed = ImGui::InputTextMultiline(
        "##description", description_, sizeof description_, ImVec2(-FLT_MIN, 112 * s),
        ImGuiInputTextFlags_CallbackEdit, KeepDescriptionShort);
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    // A preview made from the old text would no longer show what is going to be sent.
    if (changed) ForgetPreview();
    size_t n = CountCharacters(description_);
    // The counter changes colour on reaching the limit, not only beyond it. The 500 in the text is
    // written out, so it has to be changed together with kDescriptionCharacters.
    ui::Text(ui.fonts(), nullptr, 15,
             n < kDescriptionCharacters ? ui.theme().text_muted : ui.theme().warning,
             std::to_string(n) + " / 500", false);
    if (draft_verdict_ == 1) {
        ImGui::SameLine();
        ui::Text(ui.fonts(), nullptr, 15, ui.theme().warning,
                 Tr("Please describe the problem, minimum 10 characters"), false);
    }
    ui.Help("What were you doing, what went wrong, and does it happen every time?");
}

// Lists the logs with one radio button each, then shows a summary of the chosen log and its crash
// report option. With no logs it explains why nothing can be sent and stops there.
void BugReportPage::DrawLogs(qrv::Ui& ui, bool is_busy) {
    if (logs_.empty()) {
        ui.Paragraph(
            "No game log is available yet, so a report cannot be sent. Start the game once and try "
            "again.");
        if (draft_verdict_ == 2) {
            WarningText(ui, "There is no game log to send.");
            if (attention_) {
                attention_ = false;
                // Scrolls to the item drawn last, so it has to follow the warning it is meant to
                // centre. Clearing attention_ first makes this happen once and leaves the player
                // free to scroll afterwards.
                ImGui::SetScrollHereY(0.5f);
            }
        }
        return;
    }
    const qrv::Theme& t = ui.theme();
    ui.Help("The newest logs of the game, most recent first. Only the one you choose is sent.");
    for (size_t i = 0; i < logs_.size(); ++i) {
        const GameLog& log = logs_[i];
        std::string help =
            LogDateText(log.modified, PortugueseUi()) + " \xC2\xB7 " + LogSizeText(log.bytes);
        ui.RowLeft(log.name.c_str(), help.c_str());
        const char* role = LogRoleText(log.role);
        // Either a dump or crash text in the log earns the mark; DrawCrashReport uses the same
        // test to decide whether to appear.
        bool crashed = log.dump || log.has_crash_text;
        if (role) ui::Text(ui.fonts(), nullptr, 15, t.accent, Tr(role), false);
        if (crashed) {
            // Joins the role's line only if a role was drawn; without one, the mark would end up
            // beside some earlier item.
            if (role) ImGui::SameLine(0, 2 * ImGui::GetStyle().ItemSpacing.x);
            ui::Text(ui.fonts(), nullptr, 15, t.warning, Tr("Crash detected"), false);
        }
        ui.RowControl();
        // All the radio buttons share one label, so the row index is what gives each its own ImGui
        // identity.
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginDisabled(is_busy);
        // A radio button also reports a click when it is already selected. The second test ignores
        // that click, so an open preview is not thrown away for nothing.
        if (ImGui::RadioButton(Tr("Send this log"), selected_log_ == i) && selected_log_ != i) {
            SelectLog(i);
            chosen_log_path_ = log.path;
            ForgetPreview();
        }
        qrv::NoteItem(log.name.c_str());
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ui.EndRows();
    // Drawn after the whole list and not beside the row concerned; the attention scroll works as
    // it does for an empty list.
    if (log_unreadable_) {
        WarningText(ui, "That log could not be read. Choose another one and try again.");
        if (attention_) {
            attention_ = false;
            ImGui::SetScrollHereY(0.5f);
        }
    }
    // An index past the end means that no log is chosen. DrawCrashReport indexes logs_ without a
    // check of its own and relies on this return.
    if (selected_log_ >= logs_.size()) return;
    const GameLog& chosen = logs_[selected_log_];
    std::string date = LogDateText(chosen.modified, PortugueseUi());
    std::string size = LogSizeText(chosen.bytes);
    const float s = ui.scale();
    // Popped after the table block, so the push and pop stay paired even when BeginTable returns
    // false.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 5 * s));
    if (ImGui::BeginTable("##selected_log", 4,
                          ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_NoClip)) {
        // Gives a column the width of its wider text as its stretch weight, so texts of 120 and 60
        // share the space two to one. The floor of 1 keeps the weight positive when both texts are
        // empty.
        auto width = [](const std::string& a, const std::string& b) {
            return std::max(
                1.0f, std::max(ImGui::CalcTextSize(a.c_str()).x, ImGui::CalcTextSize(b.c_str()).x));
        };
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthStretch,
                                width(Tr("Selected log"), Tr("Size")));
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch, width(chosen.name, size));
        ImGui::TableSetupColumn("c", ImGuiTableColumnFlags_WidthStretch,
                                width(Tr("Last written"), ""));
        ImGui::TableSetupColumn("d", ImGuiTableColumnFlags_WidthStretch, width(date, ""));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, Tr("Selected log"), false);
        ImGui::TableSetColumnIndex(1);
        ui::Text(ui.fonts(), nullptr, ImGui::GetFontSize(), t.text_muted, chosen.name);
        ImGui::TableSetColumnIndex(2);
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, Tr("Last written"), false);
        ImGui::TableSetColumnIndex(3);
        ui::Text(ui.fonts(), nullptr, ImGui::GetFontSize(), t.text_muted, date);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // The top line's position is taken here, where the second row begins, but the line is
        // drawn later, once the right edge is known. Going up by 5 * s undoes the cell padding
        // pushed above and lands on the row's edge.
        float line_y = ImGui::GetCursorScreenPos().y - 5 * s;
        float left = ImGui::GetCursorScreenPos().x;
        ui::Text(ui.fonts(), ui.fonts().bold, 17, t.text, Tr("Size"), false);
        ImGui::TableSetColumnIndex(1);
        ui::Text(ui.fonts(), nullptr, ImGui::GetFontSize(), t.text_muted, size);
        ImGui::TableSetColumnIndex(2);
        float cell_left = ImGui::GetCursorPosX();
        float right_edge = ImGui::GetWindowContentRegionMax().x;
        float avail = right_edge - ImGui::GetWindowContentRegionMin().x;
        // The button takes 34% of the content width, held between 280 and 360 scaled units and
        // never wider than the space right of the cell's start. At scale 1, a content width of
        // 1000 gives 340, 700 gives 280 and 1200 gives 360.
        float w = std::min({right_edge - cell_left, 360 * s, std::max(280 * s, 0.34f * avail)});
        // Aligns the button with the window's right content edge, not the column's. It may run on
        // into the fourth column, which is why the table is created with NoClip.
        ImGui::SetCursorPosX(right_edge - w);
        ImGui::BeginDisabled(is_busy);
        if (ui.Button("View selected log", ImVec2(w, 0))) qrv::OpenUrl(PathToUtf8(chosen.path));
        ImGui::EndDisabled();
        // Reads the rectangle of the last item, so it must come directly after the button for the
        // lower line to sit beneath it.
        float bottom = ImGui::GetItemRectMax().y;
        // The content edge is relative to the window while the draw list works in screen
        // coordinates, so the window position is added.
        float right = ImGui::GetWindowPos().x + right_edge;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddLine(ImVec2(left, line_y), ImVec2(right, line_y), qrv::Col(t.line));
        draw->AddLine(ImVec2(left, bottom + 5 * s), ImVec2(right, bottom + 5 * s),
                      qrv::Col(t.line));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    DrawCrashReport(ui, is_busy);
}

void BugReportPage::DrawCrashReport(qrv::Ui& ui, bool is_busy) {
    const GameLog& log = logs_[selected_log_];
    if (!log.dump && !log.has_crash_text) return;
    // A log with crash text but no dump, or whose dump failed its check, still shows the checkbox,
    // greyed out and with a help line saying why only the log goes.
    bool usable = log.dump && log.dump_check == 0;
    ImGui::BeginDisabled(is_busy || !usable);
    // Changing the attachment changes what would be sent, so the preview is dropped here too.
    if (ImGui::Checkbox(Tr("Attach crash report"), &attach_crash_report_)) ForgetPreview();
    ImGui::EndDisabled();
    ui.Help(usable ? "Includes the crash dump to help diagnose the problem. A crash dump may "
                     "contain process memory "
                     "used for diagnostics, and it is not filtered like the log."
                   : "The crash dump of this session cannot be sent, so only the log is.");
}

void BugReportPage::DrawPreview(qrv::Ui& ui, const ReportFacts& facts, bool is_busy) {
    ImGui::BeginDisabled(is_busy);
    bool pressed =
        ui.ButtonRow("Preview", "Shows exactly what will be sent, after the privacy filter.",
                     PreviewButtonText(preview_ != nullptr), false);
    ImGui::EndDisabled();
    // The toggle runs before preview_ is tested below, so an opened preview can appear in the same
    // frame and a closed one is gone at once.
    if (pressed && !is_busy) TogglePreview(facts);
    ui.EndRows();
    // The extra byte is the terminating null that std::string keeps after its text. ImGui takes a
    // writable buffer, and the read-only flag keeps it from editing the string.
    if (preview_)
        ImGui::InputTextMultiline("##preview", preview_text_.data(), preview_text_.size() + 1,
                                  ImVec2(-FLT_MIN, 300 * ui.scale()), ImGuiInputTextFlags_ReadOnly);
}

void BugReportPage::DrawSend(qrv::Ui& ui, const ReportFacts& facts, bool is_busy) {
    ImGui::BeginDisabled(is_busy);
    bool pressed =
        ui.ButtonRow("Send report", "Sends the selected log after the privacy filter is applied.",
                     is_busy ? "Sending..." : "Send report", true);
    ImGui::EndDisabled();
    // Send runs before DrawResult, so whatever it changes in the delivery state is already visible
    // below the button in this frame.
    if (pressed && !is_busy) Send(facts);
    ui.EndRows();
    DrawResult(ui);
    // Handled after the result is drawn, because the scroll aims at the latest item; 1.0 places it
    // at the bottom edge of the view.
    if (scroll_to_result_) {
        scroll_to_result_ = false;
        ImGui::SetScrollHereY(1.0f);
    }
}

// Shows one state at a time: a running delivery hides a running crash upload, and both hide the
// last receipt. With none of the three, nothing is drawn.
void BugReportPage::DrawResult(qrv::Ui& ui) {
    if (delivery_) {
        ui.Spacer(4);
        ui.StatusCard(qrv::Status::Busy, "Sending your report...", "This takes a few seconds.", -1);
        return;
    }
    if (dump_retry_) {
        ui.Spacer(4);
        ui.StatusCard(qrv::Status::Busy, "Uploading the crash report...",
                      "This can take a little longer than the report itself.", -1);
        return;
    }
    if (!last_receipt_) return;
    ui.Spacer(4);
    switch (last_receipt_->outcome) {
        case IncidentOutcome::Sent: {
            std::string text = std::string(Tr("Report ID:")) + " " + last_receipt_->ticket;
            ui.StatusCard(qrv::Status::Ok, "Report sent successfully", text.c_str(), -1);
            ui.Spacer(4);
            if (ui.Button("Copy report ID")) {
                ImGui::SetClipboardText(last_receipt_->ticket.c_str());
                ui.SetStatus("Report ID copied.", 4);
            }
            // Sending and remembering succeed separately, so a report that was sent may still be
            // missing from the list below; the ID shown above is then the player's only record on
            // this page.
            if (!remembered_)
                ui.Help("The report was sent, but it could not be added to My reports on this PC.");
            if (last_receipt_->dump == DumpUpload::Uploaded)
                ui.Help("The crash report was uploaded with it.");
            if (last_receipt_->dump == DumpUpload::NotUploaded) {
                WarningText(ui, "The report was sent, but its crash report could not be uploaded.");
                // A retry needs both the dump that was sent and a receipt from the service, so
                // without either one the warning stands alone.
                if (sent_dump_ && !last_receipt_->receipt.empty() &&
                    ui.Button("Retry crash report upload"))
                    RetryDump();
            }
            break;
        }
        // Both limits share the advice and differ only in the title, which is chosen from the
        // outcome.
        case IncidentOutcome::HourlyLimit:
        case IncidentOutcome::DailyLimit:
            ui.StatusCard(qrv::Status::Warning, IncidentLimitTitle(last_receipt_->outcome),
                          "Please try again later", -1);
            break;
        // A missing configuration is presented like a lost connection, so the player gets the same
        // message for both.
        case IncidentOutcome::Unreachable:
        case IncidentOutcome::NotConfigured:
            ui.StatusCard(qrv::Status::Warning, "Cannot reach the online service",
                          "Check your connection and press Send report again; your text is kept.",
                          -1);
            break;
        case IncidentOutcome::Rejected:
            ui.StatusCard(qrv::Status::Warning, "The report was not accepted",
                          "Change the description or choose another log, then send it again.", -1);
            break;
        case IncidentOutcome::ServiceFailed:
            ui.StatusCard(qrv::Status::Warning, "The online service could not take the report",
                          "This is not your fault. Try again in a few minutes; your text is kept.",
                          -1);
            break;
    }
}

}  // namespace mb
