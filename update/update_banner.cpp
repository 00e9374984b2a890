/*
 * Draws the update panel as one ImGui window, rebuilt each frame from the snapshot alone.
 * BannerVisible decides whether anything is drawn; then the state picks the title, the text lines
 * and the button. A click does not change the update here: it comes back as the returned action
 * for the caller to carry out, except that the release notes link opens its address directly.
 * Style, colour and font pushes must be balanced on every path, because ImGui keeps them on shared
 * stacks.
 */
#include "update/update_banner.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/ui.h"
#include "text/interface_lookup.h"

namespace qrv::update {
namespace {

// Falls back from the wanted face to the regular one, then to ImGui's current font, so a face that
// was not loaded still gives readable text.
ImFont* Face(const qrv::Fonts& fonts, ImFont* face) {
    return face ? face : (fonts.regular ? fonts.regular : ImGui::GetFont());
}

void Line(const qrv::Fonts& fonts, const qrv::Theme& theme, const std::string& text, float wrap_x) {
    qrv::PushFontSized(fonts, Face(fonts, fonts.regular), 13);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    ImGui::PushTextWrapPos(wrap_x);
    // TextUnformatted takes the text literally, so a percent sign in a message or version is not
    // read as a format.
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool AccentButton(const qrv::Theme& theme, const char* label, float height) {
    // The pressed shade is the accent at 85 percent brightness, always fully opaque.
    ImVec4 pressed(theme.accent.x * 0.85f, theme.accent.y * 0.85f, theme.accent.z * 0.85f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, theme.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme.accent_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, pressed);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.accent_text);
    // A width of -FLT_MIN makes ImGui stretch the button to the right edge of the content area.
    bool clicked = ImGui::Button(mb::Tr(label), ImVec2(-FLT_MIN, height));
    // NoteItem gets the untranslated label, while the button shows the translated one.
    qrv::NoteItem(label);
    ImGui::PopStyleColor(4);
    return clicked;
}

bool PlainButton(const char* label, float height) {
    bool clicked = ImGui::Button(mb::Tr(label), ImVec2(-FLT_MIN, height));
    qrv::NoteItem(label);
    return clicked;
}

const char* Title(const UpdateSnapshot& s) {
    switch (s.state) {
        case UpdateState::Checking:
            return "Checking for updates";
        case UpdateState::Available:
            return "Update available";
        case UpdateState::Downloading:
            return "Downloading update";
        case UpdateState::Verifying:
            return "Verifying update";
        case UpdateState::Ready:
            return "Update ready";
        case UpdateState::Failed:
            return s.check_failed ? "Update check failed" : "Update failed";
        default:
            return "";
    }
}

}  // namespace

// Takes 42 percent of the viewport, held between 260 and 400 scaled units. At scale 1 a viewport
// of 800 gives 336, one of 500 is raised to 260 and one of 1280 is cut to 400.
float BannerWidth(float viewport_width, float scale) {
    return std::min(400 * scale, std::max(260 * scale, 0.42f * viewport_width));
}

// Rounds to the nearest whole percent and caps at 100: 0.456 becomes 46.1 and then 46. Negative
// input is not clamped, so the caller tests for it first.
int DownloadPercent(float progress) {
    return static_cast<int>(std::trunc(std::min(progress, 1.0f) * 100 + 0.5f));
}

bool BannerVisible(const UpdateSnapshot& s) {
    switch (s.state) {
        case UpdateState::Available:
        case UpdateState::Downloading:
        case UpdateState::Verifying:
        case UpdateState::Ready:
        case UpdateState::Failed:
            return true;
        case UpdateState::Checking:
            // A check that the user did not ask for runs without showing the banner.
            return s.manual_check;
        default:
            return false;
    }
}

UpdateUiAction DrawUpdateBanner(const UpdateSnapshot& s, const qrv::Theme& theme,
                                const qrv::Fonts& fonts) {
    if (!BannerVisible(s)) return UpdateUiAction::None;
    const float base = fonts.size > 0 ? fonts.size : 16;
    qrv::PushFontSized(fonts, Face(fonts, fonts.regular), base);
    // Measured after the push, so it reflects the size ImGui really uses compared with the size
    // asked for; the floor of 0.75 keeps the panel from shrinking further.
    const float scale = std::max(0.75f, ImGui::GetFontSize() / base);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float w = BannerWidth(vp->Size.x, scale);
    // Used only to place the panel vertically, not to size it. At scale 1 a viewport height of
    // 1080 gives 140 and a top margin of 18; a height of 600 gives 88, whose margin of -8 is
    // raised to 8.
    const float h = std::min(140 * scale, std::max(88 * scale, 0.145f * vp->Size.y));
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - w - 14 * scale,
                                   vp->Pos.y + std::max((h - 104 * scale) / 2, 8 * scale)));
    // Height 0 leaves the height to ImGui, which fits it to the content, while the width stays
    // fixed.
    ImGui::SetNextWindowSize(ImVec2(w, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14 * scale, 8 * scale));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10 * scale);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1 * scale);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7 * scale);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6 * scale, 2 * scale));
    ImVec4 bg = theme.panel_bg;
    bg.w = 0.96f;
    ImVec4 border = theme.accent;
    border.w = 0.55f;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, bg);
    ImGui::PushStyleColor(ImGuiCol_Border, border);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text);
    UpdateUiAction action = UpdateUiAction::None;
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##mb_update_banner", nullptr, flags)) {
        // The cursor starts at the left padding of 14, so taking off both paddings (28) ends the
        // text at the right one: at scale 1 and width 400 the wrap position is 14 + 400 - 28 =
        // 386.
        const float wrap = ImGui::GetCursorPosX() + w - 28 * scale;
        const float button_h = 28 * scale;
        qrv::PushFontSized(fonts, Face(fonts, fonts.bold), 16);
        ImGui::TextUnformatted(mb::Tr(Title(s)));
        ImGui::PopFont();
        if (s.state == UpdateState::Available && !s.release_notes_url.empty()) {
            qrv::PushFontSized(fonts, Face(fonts, fonts.regular), 11.5f);
            const char* link = mb::Tr("Release notes");
            float lw = ImGui::CalcTextSize(link).x;
            // Puts the link on the title's row, flush with the right padding; a very long
            // translation starts at the left padding instead of outside the window.
            ImGui::SameLine(std::max(w - 14 * scale - lw, 14 * scale));
            ImGui::PushStyleColor(ImGuiCol_Text, theme.accent);
            ImGui::TextUnformatted(link);
            ImGui::PopStyleColor();
            // IsItemClicked asks about the last item submitted, so no other item may be drawn
            // between the link text and this test.
            if (ImGui::IsItemClicked()) qrv::OpenUrl(s.release_notes_url);
            ImGui::PopFont();
        }
        auto gap = [&] { ImGui::Dummy(ImVec2(0, 4 * scale)); };
        switch (s.state) {
            case UpdateState::Checking:
                Line(fonts, theme, mb::Tr("Contacting GitHub..."), wrap);
                break;
            case UpdateState::Available:
                Line(fonts, theme,
                     mb::TrFormat("Version %s is available", s.latest_version.c_str()), wrap);
                Line(fonts, theme, mb::TrFormat("You are using %s", s.current_version.c_str()),
                     wrap);
                if (s.install_available) {
                    gap();
                    if (AccentButton(theme, "UPDATE NOW", button_h))
                        action = UpdateUiAction::Download;
                } else {
                    // With no way to install, the reason takes the place of the button, so this
                    // state cannot return Download.
                    Line(fonts, theme,
                         mb::TrMessage(s.disabled_reason.empty()
                                           ? "Automatic installation is not available."
                                           : s.disabled_reason),
                         wrap);
                }
                break;
            case UpdateState::Downloading: {
                // Negative progress means that no fraction is known, so the percentage is left
                // out.
                Line(fonts, theme,
                     s.progress >= 0
                         ? mb::TrFormat("Downloading update %d%%", DownloadPercent(s.progress))
                         : std::string(mb::Tr("Downloading update")),
                     wrap);
                ImGui::PushStyleColor(ImGuiCol_PlotHistogram, theme.accent);
                // The clamp shows an unknown progress of -1 as an empty bar; the empty overlay
                // text stops ImGui from printing its own percentage on it.
                ImGui::ProgressBar(std::clamp(s.progress, 0.0f, 1.0f), ImVec2(-FLT_MIN, 6 * scale),
                                   "");
                ImGui::PopStyleColor();
                gap();
                if (PlainButton("Cancel", button_h)) action = UpdateUiAction::Cancel;
                break;
            }
            case UpdateState::Verifying:
                Line(fonts, theme, mb::Tr("Checking the download and preparing the files."), wrap);
                gap();
                if (PlainButton("Cancel", button_h)) action = UpdateUiAction::Cancel;
                break;
            case UpdateState::Ready:
                Line(fonts, theme,
                     mb::TrFormat("Version %s is ready. The launcher will restart.",
                                  s.latest_version.c_str()),
                     wrap);
                gap();
                if (AccentButton(theme, "RESTART TO UPDATE", button_h))
                    action = UpdateUiAction::Install;
                break;
            case UpdateState::Failed:
                // A failed check shows one general hint; the snapshot's own message is shown only
                // for other failures.
                Line(fonts, theme,
                     s.check_failed ? std::string(mb::Tr("Check your connection and try again."))
                                    : mb::TrMessage(s.message),
                     wrap);
                if (s.can_retry) {
                    gap();
                    if (AccentButton(theme, "RETRY", button_h)) action = UpdateUiAction::Retry;
                }
                break;
            default:
                break;
        }
    }
    // ImGui requires End even when Begin returned false, so it stands outside the if. The pops
    // below must match the three colours, five style variables and one font pushed above.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(5);
    ImGui::PopFont();
    return action;
}

}  // namespace qrv::update
