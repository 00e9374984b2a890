// The launcher shell's state, frame, hotkeys and play flow.
#include "launcher/qrv/launcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "launcher/qrv/desktop.h"
#include "launcher/qrv/keys.h"

namespace qrv {

// Turns one launcher frame into a verdict: Frame lays out the panels, gathers play and quit
// requests, and returns 0 to stay, 1 to play or 2 to quit. Buttons and hotkeys only raise flags,
// which Frame settles after the ImGui window is closed. Page changes wait in pending_page_ until
// the next Frame, so the sidebar and content of one frame agree. An environment value can start
// play by itself: "5" does so on the fifth Frame, "1" or plain text after 120 frames, and unset,
// empty or a leading 0 turns it off.
int AutoplayFrames(const char* value) {
    if (!value || !*value || value[0] == '0') return -1;
    const long n = std::strtol(value, nullptr, 10);
    return n >= 2 ? static_cast<int>(std::min<long>(n, 1 << 30)) : 120;
}

Launcher::Launcher(LauncherConfig config) : config_(std::move(config)), ui_(this) {
    // Frame divides by this size to get the scale, so zero, negative and NaN sizes are replaced
    // here.
    if (!(config_.fonts.size > 0)) config_.fonts.size = 16;
    const int count = static_cast<int>(config_.pages.size());
    // With 3 pages, an initial page of 7 becomes 2; with no pages the index is 0 and DrawContent
    // draws no page.
    page_ = std::clamp(config_.initial_page, 0, std::max(count, 1) - 1);
    if (config_.settings)
        for (const std::string& key : config_.restart_keys)
            restart_values_.push_back(config_.settings->Get(key, ""));
    autoplay_frames_ = AutoplayFrames(std::getenv("QRV_LAUNCHER_AUTOPLAY"));
}

// Key capture may still be active at shutdown, so keyboard navigation is handed back if the ImGui
// context still exists.
Launcher::~Launcher() {
    if (nav_suppressed_ && ImGui::GetCurrentContext())
        ImGui::GetIO().ConfigFlags |= saved_nav_flag_;
}

int Launcher::FindPage(std::string_view id) const {
    for (size_t i = 0; i < config_.pages.size(); ++i)
        if (config_.pages[i].id == id) return static_cast<int>(i);
    return -1;
}

// Indices out of range are ignored, so the -1 of a failed FindPage can be passed straight in.
void Launcher::GoToPage(int index) {
    if (index >= 0 && index < static_cast<int>(config_.pages.size())) pending_page_ = index;
}

void Launcher::DropFile(const std::string& path) {
    if (config_.on_drop_file) config_.on_drop_file(path);
}

void Launcher::SetStatus(std::string text, double seconds) {
    status_ = Translate(text.c_str());
    status_until_ = ImGui::GetTime() + seconds;
}

bool Launcher::status_visible() const {
    return !status_.empty() && status_until_ > ImGui::GetTime();
}

bool Launcher::Save() {
    bool ok = config_.settings && config_.settings->Save();
    // on_save comes first in the condition so that it runs even when the settings store has
    // failed.
    if (config_.on_save) ok = config_.on_save() && ok;
    if (ok)
        SetStatus("Settings saved.", 3);
    else
        SetStatus("Could not save the settings.", 6);
    return ok;
}

// Compares with the values read at construction, so setting an option back to its starting value
// clears the notice.
bool Launcher::restart_needed() const {
    if (!config_.settings) return false;
    for (size_t i = 0; i < restart_values_.size() && i < config_.restart_keys.size(); ++i)
        if (config_.settings->Get(config_.restart_keys[i], "") != restart_values_[i]) return true;
    return false;
}

// The order matters: a failed check stops before the prompt, and a prompt stops before saving. A
// failed save is only logged and does not hold up play.
int Launcher::TryPlay() {
    const PlayCheck check = config_.play_check ? config_.play_check() : PlayCheck{};
    if (!check.ok) {
        if (!check.message.empty()) SetStatus(check.message, 5);
        if (check.page >= 0 && check.page < static_cast<int>(config_.pages.size()))
            pending_page_ = check.page;
        return 0;
    }
    if (!skip_prompt_ && config_.play_prompt) {
        if (std::optional<PlayPrompt> prompt = config_.play_prompt()) {
            ShowPrompt(std::move(*prompt));
            return 0;
        }
    }
    skip_prompt_ = false;
    if (config_.save_on_play) {
        bool ok = config_.settings && config_.settings->Save();
        if (config_.on_save) ok = config_.on_save() && ok;
        if (!ok) std::fputs("[qrv-launcher] could not save the settings\n", stderr);
    }
    return 1;
}

// Runs after the panels are drawn, so a capture begun by a page in this frame already blocks the
// hotkeys.
void Launcher::HandleHotkeys() {
    if (!ui_.capture_id_.empty()) return;
    if (ImGui::GetIO().WantTextInput) return;
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return;
    if (KeyPressed(Key::GamepadStart)) {
        // Enter plays only while no navigation cursor is visible and no item is active; otherwise
        // the key belongs to the focused widget.
        play_requested_ = true;
    } else if ((KeyPressed(Key::Enter) || KeyPressed(Key::KeypadEnter)) &&
               !ImGui::GetIO().NavVisible && !ImGui::IsAnyItemActive()) {
        play_requested_ = true;
    } else if (KeyPressed(Key::Escape)) {
        quit_requested_ = true;
    } else if (KeyPressed(Key::S) && CtrlHeld()) {
        Save();
    }
}

void Launcher::ApplyStyle() {
    const float s = scale_;
    const Theme& t = config_.theme;
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(14 * s, 12 * s);
    st.WindowRounding = st.WindowBorderSize = st.ChildBorderSize = st.PopupBorderSize =
        st.FrameBorderSize = 0;
    st.ChildRounding = 12 * s;
    st.PopupRounding = st.ScrollbarRounding = 8 * s;
    // Pads a text line to a 34-unit frame: a 16-unit font gets 9 above and below, and fonts above
    // 34 get none.
    st.FramePadding = ImVec2(12 * s, std::max(0.0f, (34 - config_.fonts.size) * 0.5f * s));
    st.FrameRounding = st.GrabRounding = st.TabRounding = 7 * s;
    st.ItemSpacing = st.ItemInnerSpacing = ImVec2(8 * s, 6 * s);
    st.CellPadding = ImVec2(0, 8 * s);
    st.ScrollbarSize = 10 * s;
    st.GrabMinSize = 14 * s;
    st.SelectableTextAlign = ImVec2(0, 0.5f);
    ImVec4* c = st.Colors;
    const ImVec4 clear(0, 0, 0, 0);
    c[ImGuiCol_Text] = t.text;
    c[ImGuiCol_TextDisabled] = t.text_muted;
    c[ImGuiCol_WindowBg] = t.window_bg;
    c[ImGuiCol_ChildBg] = t.panel_bg;
    c[ImGuiCol_PopupBg] = t.popup_bg;
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = c[ImGuiCol_Header] = t.surface;
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_HeaderHovered] =
        c[ImGuiCol_ScrollbarGrab] = t.surface_hover;
    c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] =
        c[ImGuiCol_ScrollbarGrabHovered] = c[ImGuiCol_ScrollbarGrabActive] = t.surface_active;
    c[ImGuiCol_ScrollbarBg] = c[ImGuiCol_TableRowBg] = c[ImGuiCol_TableRowBgAlt] = clear;
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_NavHighlight] = t.highlight;
    c[ImGuiCol_SliderGrabActive] = t.action_hover;
    c[ImGuiCol_PlotHistogram] = t.accent;
    c[ImGuiCol_PlotHistogramHovered] = t.accent_hover;
    c[ImGuiCol_TextSelectedBg] = ImVec4(t.accent.x, t.accent.y, t.accent.z, 0.35f);
    c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderLight] = t.line;
    c[ImGuiCol_TableBorderStrong] = t.border;
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.6f);
}

int Launcher::Frame() {
    if (pending_page_ >= 0) {
        page_ = pending_page_;
        pending_page_ = -1;
        ui_.capture_id_.clear();
    }
    Fonts& f = config_.fonts;
    // Order matters: title may borrow bold, then bold falls back to title, so a lone regular font
    // ends up serving all three.
    if (!f.regular) f.regular = ImGui::GetFont();
    if (!f.title) f.title = f.bold ? f.bold : f.regular;
    if (!f.bold) f.bold = f.title;

    // ApplyStyle overwrites the shared ImGui style, so the host's copy is kept and put back once
    // the window has ended.
    const ImGuiStyle saved = ImGui::GetStyle();
    ImGui::PushFont(f.regular);
    // A 24-pixel font with a configured size of 16 gives a scale of 1.5; the layout below
    // multiplies its unit lengths by it.
    scale_ = ImGui::GetFontSize() / f.size;
    ui_.scale_ = scale_;
    ApplyStyle();
    const float s = scale_;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##qrv_launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    const float W = vp->Size.x, H = vp->Size.y;
    const float hh = std::min(140 * s, std::max(88 * s, 0.145f * H));
    const float sw = std::min(176 * s, std::max(168 * s, 0.15f * W));
    // At scale 1 and height 720 the header takes 104.4, the gap 6 and the footer 60, which leaves
    // 549.6 for the panels.
    const float bh = std::max(100 * s, H - hh - 6 * s - 60 * s);
    DrawHeader(vp->Pos, W, hh);
    ImGui::SetCursorPos(ImVec2(14 * s, hh + 6 * s));
    DrawSidebar(ImVec2(sw, bh));
    ImGui::SetCursorPos(ImVec2(sw + 28 * s, hh + 6 * s));
    DrawContent(ImVec2(W - sw - 42 * s, bh));
    DrawFooter(ImVec2(vp->Pos.x + 14 * s, vp->Pos.y + H - 60 * s), W - 28 * s, 60 * s);
    HandleHotkeys();
    DrawPrompt();
    ImGui::End();
    ImGui::PopFont();
    ImGui::GetStyle() = saved;

    ImGuiIO& io = ImGui::GetIO();
    if (!ui_.capture_id_.empty() && !nav_suppressed_) {
        // Keeps just the one flag bit, so restoring cannot switch on navigation that the host had
        // off. nav_suppressed_ makes this happen once per capture, not on each frame.
        saved_nav_flag_ = io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard;
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
        nav_suppressed_ = true;
    } else if (ui_.capture_id_.empty() && nav_suppressed_) {
        io.ConfigFlags |= saved_nav_flag_;
        nav_suppressed_ = false;
    }
    // Quit wins over play when both were asked for in one frame, and both requests are dropped.
    if (quit_requested_) {
        quit_requested_ = play_requested_ = false;
        return 2;
    }
    if (autoplay_frames_ > 0 && --autoplay_frames_ == 0) {
        // An automatic start has nobody to answer a prompt, so TryPlay passes over it.
        skip_prompt_ = true;
        play_requested_ = true;
    }
    if (play_requested_) {
        play_requested_ = false;
        return TryPlay();
    }
    return 0;
}

// A setup that is not ready shows the launcher whatever the stored choice; holding Shift brings it
// back after it was switched off.
bool ShouldShowLauncher(const SettingsStore& store, std::string_view key, bool ready, bool force) {
    if (!ready || force) return true;
    if (ShiftHeld()) return true;
    return store.GetBool(key, true);
}

}  // namespace qrv
