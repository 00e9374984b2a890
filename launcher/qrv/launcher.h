// The launcher shell: one full-window frame with header, sidebar of pages, the current page,
// footer and play button; it owns the play flow, the hotkeys and the status line.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/qrv/settings_store.h"
#include "launcher/qrv/theme.h"
#include "launcher/qrv/ui.h"

namespace qrv {

// Declares what a host hands to the launcher and the class that runs on it. The host fills a
// LauncherConfig with data and callbacks, moves it into a Launcher and calls Frame repeatedly
// until the result is not 0. Empty callbacks are skipped, so a host supplies just the ones it
// needs. HeaderContext is what a header layer gets for each drawing: the target list, the header's
// corners in screen coordinates, the ImGui time and the scale. Its pointers are good only during
// that call.
struct HeaderContext {
    ImDrawList* draw_list = nullptr;
    ImVec2 min, max;
    float time = 0;
    float scale = 1;
    const Theme* theme = nullptr;
};
using HeaderLayer = std::function<void(const HeaderContext&)>;

namespace headers {
struct SpaceOptions {
    ImVec4 planet_color;
    int stars = 0;
    bool planet = false;
};
struct SkyOptions {
    ImU32 sky_top, sky_bottom, sea_top, sea_bottom, sun;
    float horizon;
};
HeaderLayer Gradient(ImU32 top_left, ImU32 top_right, ImU32 bottom_right, ImU32 bottom_left);
void DrawStarfield(const HeaderContext& ctx, int count, uint32_t seed);
HeaderLayer Space(SpaceOptions options);
HeaderLayer SkyAndSea(SkyOptions options);
HeaderLayer Image(const ImTextureID* texture, const float* aspect, float top, HeaderLayer fallback);
HeaderLayer Layers(std::vector<HeaderLayer> layers);
}  // namespace headers

struct SubtitleSegment {
    std::string text;
    std::string url;
};

struct SponsorLink {
    std::string label;
    std::string url;
    ImTextureID icon = nullptr;
};

struct Branding {
    std::string title;
    std::string subtitle = "PC PORT   \xC2\xB7   LAUNCHER";
    // When this list is not empty it replaces subtitle, and the segments are drawn side by side as
    // links.
    std::vector<SubtitleSegment> subtitle_segments;
    ImTextureID logo = nullptr;
    HeaderLayer background;
    bool fade_left = true;
    bool fade_bottom = true;
    ImVec4 subtitle_color;
    bool use_subtitle_color = false;
    ImU32 title_shadow = IM_COL32(0, 0, 0, 150);
};

struct Page {
    // Doubles as the lookup key for FindPage and, once translated, as the sidebar label and page
    // title.
    std::string id;
    std::string description;
    std::function<void(Ui&)> draw;
    std::function<bool()> attention;
    // Counts below 1 show nothing and counts above 99 show as "99+"; a visible badge also hides
    // the attention dot.
    std::function<int()> badge;
    // Receives the wanted side length in framebuffer pixels; a null texture leaves the icon out.
    std::function<ImTextureID(int)> icon;
};

struct PlayCheck {
    bool ok = true;
    std::string message;
    // Page to open when the check fails; -1 or another index out of range stays on the current
    // page.
    int page = -1;
};

struct PromptButton {
    std::string label;
    bool accent = false;
    bool play = false;
    std::function<void()> action;
};

struct PlayPrompt {
    std::string title;
    std::vector<std::string> paragraphs;
    std::string note;
    std::vector<PromptButton> buttons;
};

struct LauncherConfig {
    LauncherConfig() = default;

    Branding branding;
    SponsorLink sponsor;
    Theme theme = Theme::Midnight();
    Fonts fonts;
    // Not owned: the launcher reads it from construction onwards and does not delete it, so it
    // must stay valid while the launcher is in use.
    SettingsStore* settings = nullptr;
    std::vector<Page> pages;
    int initial_page = 0;
    // Called by the footer on each frame and again by TryPlay, so it should be quick and free of
    // side effects.
    std::function<PlayCheck()> play_check;
    std::function<bool()> on_save;
    std::function<void()> on_reset;
    std::function<void(const std::string&)> on_drop_file;
    std::function<std::optional<PlayPrompt>()> play_prompt;
    std::vector<std::string> restart_keys;
    std::string hints = "Enter  Play        Esc  Quit        Ctrl+S  Save";
    std::string footer_note = "Settings are saved when you press Play.";
    bool save_on_play = true;
};

namespace layout {
// Both views point into the parsed text, which must outlive the hints.
struct KeyHint {
    std::string_view key;
    std::string_view label;
};
std::vector<KeyHint> ParseKeyHints(std::string_view text);
std::vector<std::string_view> SplitSentences(std::string_view text);
}  // namespace layout

// The number of frames before an automatic play for a QRV_LAUNCHER_AUTOPLAY value; -1 when off.
int AutoplayFrames(const char* value);

class Launcher {
   public:
    explicit Launcher(LauncherConfig config);
    ~Launcher();
    // ui_ holds a pointer to its launcher, so a copy would still point at the first one.
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    int Frame();
    int FindPage(std::string_view id) const;
    void GoToPage(int index);
    void DropFile(const std::string& path);
    bool Save();
    void SetStatus(std::string text, double seconds);
    bool restart_needed() const;
    void ShowPrompt(PlayPrompt prompt);

    int page() const { return page_; }
    const std::string& status() const { return status_; }
    bool status_visible() const;
    const LauncherConfig& config() const { return config_; }
    Ui& ui() { return ui_; }
    bool prompt_open() const { return prompt_.has_value(); }

    // Play flow (public for tests of the flow without a window).
    int TryPlay();

   private:
    friend class Ui;
    void HandleHotkeys();
    void DrawPrompt();
    void OutlinePanel(ImVec2 size);
    void DrawHeader(ImVec2 pos, float w, float h);
    void DrawSidebar(ImVec2 size);
    void DrawContent(ImVec2 size);
    void DrawFooter(ImVec2 pos, float w, float h);
    void DrawPlayButton(ImVec2 size, bool enabled);
    void ApplyStyle();

    LauncherConfig config_;
    Ui ui_;
    float scale_ = 1;
    int page_ = 0;
    int pending_page_ = -1;
    bool play_requested_ = false;
    bool quit_requested_ = false;
    std::string status_;
    // Expiry on the ImGui::GetTime clock, in seconds.
    double status_until_ = 0;
    bool nav_suppressed_ = false;
    int saved_nav_flag_ = 0;
    std::optional<PlayPrompt> prompt_;
    bool open_prompt_ = false;
    bool skip_prompt_ = false;
    // Runs parallel to restart_keys, index by index; stays empty without a settings store.
    std::vector<std::string> restart_values_;
    int autoplay_frames_ = -1;
};

bool ShouldShowLauncher(const SettingsStore& store, std::string_view key, bool ready, bool force);

}  // namespace qrv
