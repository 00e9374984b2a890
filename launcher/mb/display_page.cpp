// The Display page and the display, monitor, card and controller helpers it shares.
#include <algorithm>
#include <cfloat>

#include "launcher/mb/settings_pages.h"
#include "text/interface_lookup.h"

namespace mb {

namespace {

std::string Dimensions(int64_t a, int64_t b) {
    return std::to_string(a) + " x " + std::to_string(b);
}

}  // namespace

// A width below 1 marks the automatic entry, and the height is not looked at then.
std::string WindowSizeLabel(const mb_window_size_t& size) {
    if (size.width < 1) return Tr("Auto (the last window size)");
    return Dimensions(size.width, size.height);
}

// A size fits when mb_fit_window hands it back unchanged for the monitor's usable area, so the
// test follows whatever limits that function applies. The automatic entry has no size of its own
// and passes for any monitor.
bool WindowSizeFits(const mb_window_size_t& size, const mb_monitor_t& m) {
    if (size.width < 1) return true;
    const mb_window_size_t fit = mb_fit_window(size, 0, 0, int32_t(m.usable.right - m.usable.left),
                                               int32_t(m.usable.bottom - m.usable.top));
    return fit.width == size.width && fit.height == size.height;
}

// Monitor numbers start at 1, so number n is element n - 1. A number outside the list still gets a
// label, which lets a saved choice be shown while that monitor is unplugged.
std::string MonitorLabel(int n, const std::vector<mb_monitor_t>& monitors) {
    if (n < 1 || n > static_cast<int>(monitors.size()))
        return TrFormat("Display %d (not connected)", n);
    const mb_monitor_t& m = monitors[n - 1];
    // For a primary monitor with bounds from 0,0 to 1920,1080, n = 1 gives "Display 1 (primary)
    // 1920 x 1080" before any name is added. This is the full size, while WindowSizeFits measures
    // the usable area.
    std::string label = TrFormat(m.primary ? "Display %d (primary)" : "Display %d", n) + "   " +
                        Dimensions(m.bounds.right - m.bounds.left, m.bounds.bottom - m.bounds.top);
    const std::string name = m.name;
    // Windows gives this name to monitors without a driver of their own, so it would not help to
    // tell two of them apart.
    if (!name.empty() && name != "Generic PnP Monitor") label += "   " + name;
    return label;
}

// The saved name must match a card exactly. If it does not, the first card stands in for display
// only and the setting keeps its value. The result is empty only without cards or when the
// matching name is itself empty.
std::string GraphicsCardToShow(const std::vector<std::string>& cards, const std::string& setting) {
    if (cards.empty()) return {};
    for (const std::string& card : cards)
        if (card == setting) return setting;
    return cards.front();
}

// A controller without a name still counts and appears under a general word, so {"", "Pad"}
// becomes "Controller, Pad" in English.
std::string ControllersText(const std::vector<std::string>& names) {
    if (names.empty()) return Tr("None connected");
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += name.empty() ? std::string(Tr("Controller")) : name;
    }
    return out;
}

// Without SDL's game controller subsystem the list is empty, the same result as with nothing
// plugged in. Joysticks that SDL has no controller mapping for are left out.
std::vector<std::string> ConnectedControllers() {
    std::vector<std::string> names;
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return names;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) {
            // SDL may return null for the name, and a std::string must not be built from null.
            const char* name = SDL_GameControllerNameForIndex(i);
            names.push_back(name ? name : "");
        }
    return names;
}

// The id is the SDL index taken before the list is reordered, so code that calls SDL must use the
// id and not the position in the list. A negative count from SDL skips the loop and gives an empty
// list.
std::vector<Display> ListDisplays() {
    std::vector<Display> displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        Display d;
        d.id = static_cast<uint32_t>(i);
        const char* name = SDL_GetDisplayName(i);
        d.name = name ? name : "";
        if (SDL_GetDisplayBounds(i, &d.bounds) != 0) d.bounds = SDL_Rect{};
        // The bounds must be read first, because they stand in when SDL cannot tell the usable
        // area.
        if (SDL_GetDisplayUsableBounds(i, &d.usable) != 0) d.usable = d.bounds;
        // SDL2 names no primary display: it is the one holding the desktop origin.
        d.primary = d.bounds.x == 0 && d.bounds.y == 0;
        displays.push_back(d);
    }
    // The stable form keeps the other displays in SDL's order. If display 0 starts at x = 1920 and
    // display 1 at the origin, the ids come out as 1, 0.
    std::stable_partition(displays.begin(), displays.end(),
                          [](const Display& d) { return d.primary; });
    return displays;
}

// Values are read from the settings store on every draw, and the hand-built lists write only when
// the user picks a different entry.
void DisplayRows(qrv::Ui& ui, const DisplayPageView& v) {
    qrv::SettingsStore& s = ui.settings();
    ui.Choice("Display mode",
              "Borderless Fullscreen fills the monitor. F11 or Alt+Enter switches while playing.",
              "display.mode", "windowed", Options(mb_display_modes), 2);
    ui.Row("Window size",
           "The game window's size in pixels in Windowed mode. Auto opens the window where and as "
           "large as it was last left. This is only the output size: the game still draws its "
           "original 320x200 picture (640x480 for movies) and it is scaled to the window.");
    const int count = static_cast<int>(v.monitors.size());
    // With no monitors known this stays null, and the size list below is then not filtered.
    const mb_monitor_t* chosen =
        count > 0 ? &v.monitors[mb_monitor_index(s.GetInt("display.monitor", 1), count)] : nullptr;
    const std::string size_word = s.Get("display.window_size", "");
    const int current = mb_window_size_index(size_word.c_str());
    // In ImGui a tiny negative width stretches the next item to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The result is kept so that NoteItem can follow the combo box directly, whether it is open or
    // closed and before its entries are submitted.
    const bool sizes_open =
        ImGui::BeginCombo("##window_size", WindowSizeLabel(mb_window_sizes[current]).c_str());
    qrv::NoteItem("##window_size");
    if (sizes_open) {
        for (int i = 0; i < kWindowSizeCount; ++i) {
            const mb_window_size_t& size = mb_window_sizes[i];
            // Sizes too large for the chosen monitor are hidden. The current one stays listed even
            // if it no longer fits, so the open list still shows what is set.
            if (i != current && size.width >= 1 && chosen && !WindowSizeFits(size, *chosen))
                continue;
            if (ImGui::Selectable(WindowSizeLabel(size).c_str(), i == current) && i != current)
                s.Set("display.window_size", size.name);
            qrv::NoteItem(("size/" + std::string(size.name)).c_str());
        }
        ImGui::EndCombo();
    }
    ui.Row("Monitor", "The display the game opens on.");
    const int n = s.GetInt("display.monitor", 1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##monitor", MonitorLabel(n, v.monitors).c_str())) {
        for (int i = 1; i <= count; ++i)
            if (ImGui::Selectable(MonitorLabel(i, v.monitors).c_str(), i == n) && i != n)
                s.SetInt("display.monitor", i);
        ImGui::EndCombo();
    }
    ui.Row("Graphics card",
           "Selects which graphics card presents the game. If the selected card is no longer "
           "available, the first available card is used.");
    if (v.graphics_cards.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(
            Tr("No Vulkan graphics card was found: the game draws with the SDL renderer."));
        ImGui::PopTextWrapPos();
    } else {
        // Clicking the card already shown writes nothing, so the name of an absent card stays
        // saved until a different card is picked.
        const std::string shown =
            GraphicsCardToShow(v.graphics_cards, s.Get("display.graphics_card", ""));
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ImGui::BeginCombo("##graphics_card", shown.c_str())) {
            for (const std::string& card : v.graphics_cards)
                if (ImGui::Selectable(card.c_str(), card == shown) && card != shown)
                    s.Set("display.graphics_card", card);
            ImGui::EndCombo();
        }
    }
    ui.Toggle("VSync",
              "On prevents tearing. Off allows it, for the lowest latency and G-Sync/FreeSync.",
              "display.vsync", true, "Off", "On");
    ui.Choice("Presentation",
              "How the picture fits a window or display of another shape. Letterbox keeps the "
              "original 4:3 shape (movies their own) with black bars; Stretch fills the window.",
              "display.presentation", "letterbox", Options(mb_presentations), 2);
    ui.EndRows();
}

}  // namespace mb
