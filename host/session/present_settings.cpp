/*
 * Moves the player's settings between g_settings and the live state: LoadPresentSettings fills
 * g_present, the pad configuration and the aids' switches, and StorePresentSettings reads the live
 * values back and saves the file. The small accessors take dotted names, which mb::settings::Split
 * divides into section and key. SetSetting changes g_settings alone; the file follows when
 * SaveSettings runs. Loading has to come before storing, since storing replaces what g_settings
 * held with the live values.
 */
#include "host/session/present_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/gfx_scene.h"
#include "host/platform/logger.h"
#include "host/platform/settings.h"
#include "host/session/session_state.h"
#include "present/geometry.h"

namespace mb::session {

int g_frame_counter = 0;
unsigned char g_fps_title = 0, g_resolution_title = 0, g_detailed_log = 1;
std::atomic<unsigned char> g_video_subtitles{1};
mb_pad_config g_pad_config;

namespace {
// The enhanced renderer switched on only by --scene-dir: never written back to the settings.
bool g_renderer_forced = false;
// The renderer choice read at load, which StorePresentSettings writes back while g_renderer_forced
// is set.
bool g_stored_renderer = false;
}  // namespace

bool SettingBool(const std::string& dotted, bool fallback) {
    std::string section, key;
    mb::settings::Split(dotted, section, key);
    return g_settings.GetBool(section, key, fallback);
}

int SettingInt(const std::string& dotted, int fallback) {
    std::string section, key;
    mb::settings::Split(dotted, section, key);
    return g_settings.GetInt(section, key, fallback);
}

std::string Setting(const std::string& dotted, const std::string& fallback) {
    std::string section, key;
    mb::settings::Split(dotted, section, key);
    // Asking with an empty default makes a missing key and a blank value look alike; both give the
    // fallback.
    const std::string v = g_settings.Get(section, key, "");
    return v.empty() ? fallback : v;
}

void SetSetting(const std::string& dotted, const std::string& value) {
    std::string section, key;
    mb::settings::Split(dotted, section, key);
    g_settings.Set(section, key, value);
}

// A failed save ends in a log warning; the caller is not told.
void SaveSettings() {
    std::string error;
    if (!g_settings.Save(g_settings_path, &error)) Log().Write("warn", "settings: " + error);
}

std::string FormatResolution(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void LoadPresentSettings(const PresentOverrides& o) {
    using mb::settings::ChoiceIndex;
    PresentSettings& p = g_present;
    p.plain_renderer = o.gdi ? 1 : 0;
    p.borderless = Setting("display.mode", "windowed") == "borderless";
    p.stretch = Setting("display.presentation", "letterbox") == "stretch";
    p.vsync = SettingBool("display.vsync", true);
    p.filter = ChoiceIndex(mb_filters, Setting("graphics.filter", "nearest"), "nearest");
    p.integer_scaling = SettingBool("graphics.integer_scaling", false);
    p.vivid = SettingBool("graphics.vivid", false);
    p.video_enhance = SettingBool("graphics.video_enhance", true);
    p.enhanced = Setting("graphics.renderer", "original") == "enhanced";
    // Kept here, before the scene_dir override at the end can change p.enhanced.
    g_stored_renderer = p.enhanced;
    p.render_resolution = ChoiceIndex(mb_render_resolutions,
                                      Setting("graphics.render_resolution", "800x600"), "800x600");
    gfx_scene_enable(p.enhanced && !p.plain_renderer);
    p.monitor = SettingInt("display.monitor", 1);
    int32_t w = 0, h = 0;
    // If the text does not parse as a size, the width and height already in g_present stay.
    if (mb_parse_size(Setting("display.window_size", "auto").c_str(), &w, &h)) {
        p.window_width = w;
        p.window_height = h;
    }
    int x, y, pw, ph;
    // A placement counts only with four numbers: "10,20,800" matches three and is ignored, as is
    // an empty setting.
    if (std::sscanf(Setting("display.window", "").c_str(), "%d,%d,%d,%d", &x, &y, &pw, &ph) == 4) {
        p.place_x = x, p.place_y = y, p.place_width = pw, p.place_height = ph;
    }
    const std::string card = Setting("display.graphics_card", "");
    // strncpy adds no terminator when the name fills the whole count, so the buffer is zeroed
    // first and its last byte is never copied into; longer names are cut.
    std::memset(p.graphics_card, 0, sizeof p.graphics_card);
    std::strncpy(p.graphics_card, card.c_str(), sizeof p.graphics_card - 1);

    g_frame_counter = SettingBool("gameplay.frame_counter", false);
    g_fps_title = SettingBool("gameplay.fps_in_title", false);
    g_resolution_title = SettingBool("gameplay.resolution_in_title", false);
    mb_skip_set_enabled(SettingBool("gameplay.skip_dialogue", false));
    g_video_subtitles.exchange(SettingBool("gameplay.video_subtitles", true));
    cp_configure(SettingBool("gameplay.compass", false), SettingBool("gameplay.minimap", false),
                 SettingBool("gameplay.reveal_map", false));
    cp_configure_waypoints(SettingBool("gameplay.waypoints", false),
                           SettingBool("gameplay.waypoint_route", false));
    cp_configure_objective_text(SettingBool("gameplay.objective_text", false));
    mb_infinite_health_set(SettingBool("gameplay.infinite_health", false));
    door_unlock_set(SettingBool("gameplay.unlock_all_doors", false));
    mb_unarmed_damage_set(SettingBool("gameplay.unarmed_damage", false));
    nc_set(SettingBool("gameplay.no_clip", false));
    mb_damage_multiplier_set(
        mb_damage_multiplier_parse(Setting("gameplay.damage_multiplier", "1").c_str()));
    mb_enemy_health_set(SettingBool("gameplay.show_enemy_health", false));

    // The defaults have to come first, because the lines below overwrite single fields and would
    // otherwise be undone.
    mb_pad_config_defaults(&g_pad_config);
    g_pad_config.enabled = SettingBool("input.controller", true);
    // The setting is a percentage, limited before it is scaled: 24 becomes 0.24, while 80 is cut
    // to 60 and becomes 0.60. The two values below follow the same pattern with their own limits.
    g_pad_config.stick_deadzone =
        static_cast<float>(std::clamp(SettingInt("input.stick_deadzone", 24), 5, 60)) / 100.0f;
    g_pad_config.trigger_threshold =
        static_cast<float>(std::clamp(SettingInt("input.trigger_threshold", 30), 5, 90)) / 100.0f;
    g_pad_config.cursor_speed =
        static_cast<float>(std::clamp(SettingInt("input.cursor_speed", 100), 25, 300)) / 100.0f;
    for (int i = 0; i < kPadActions; ++i) {
        const std::string name = g_settings.Get("input", mb_pad_actions[i].key, "");
        const int control = mb_pad_control_from_key(name.c_str());
        // A negative result is not a control, so the default binding stays.
        if (control >= 0) g_pad_config.control[i] = control;
    }
    g_detailed_log = SettingBool("logging.detailed", true);

    // Cleared first, so that a later load without --scene-dir does not keep an old override.
    g_renderer_forced = false;
    if (o.scene_dir) {
        // The override is noted only when the player's own choice was off; otherwise p.enhanced
        // already equals the stored choice and can be saved as usual.
        g_renderer_forced = !p.enhanced;
        p.enhanced = 1;
        // This enables the scene under --gdi as well, where the earlier call had turned it off.
        gfx_scene_enable(1);
    }
}

// Covers fewer settings than the load does: monitor, window size, graphics card, pad tuning and
// bindings, and the detailed-log switch are not set here, so g_settings keeps what it held for
// them. A new switch that should survive a restart needs a line both here and in
// LoadPresentSettings.
void StorePresentSettings() {
    const PresentSettings& p = g_present;
    auto flag = [](int v) { return std::string(v ? "1" : "0"); };
    SetSetting("display.mode", p.borderless ? "borderless" : "windowed");
    SetSetting("display.presentation", p.stretch ? "stretch" : "letterbox");
    SetSetting("display.vsync", flag(p.vsync));
    // The clamp keeps a stray index within entries 0 to 2 of the table.
    SetSetting("graphics.filter", mb_filters[std::clamp(p.filter, 0, 2)].value);
    SetSetting("graphics.integer_scaling", flag(p.integer_scaling));
    SetSetting("graphics.vivid", flag(p.vivid));
    SetSetting("graphics.video_enhance", flag(p.video_enhance));
    // A renderer that only the session's --scene-dir turned on is not the player's choice.
    const bool renderer = g_renderer_forced ? g_stored_renderer : p.enhanced != 0;
    SetSetting("graphics.renderer", mb_renderers[renderer ? 1 : 0].value);
    SetSetting("graphics.render_resolution",
               mb_render_resolutions[std::clamp(p.render_resolution, 0, 7)].value);
    SetSetting("gameplay.frame_counter", flag(g_frame_counter));
    SetSetting("gameplay.fps_in_title", flag(g_fps_title));
    SetSetting("gameplay.resolution_in_title", flag(g_resolution_title));
    SetSetting("gameplay.skip_dialogue", flag(mb_skip_enabled()));
    SetSetting("gameplay.video_subtitles", flag(g_video_subtitles.load()));
    SetSetting("gameplay.compass", flag(cp_compass_enabled()));
    SetSetting("gameplay.minimap", flag(cp_minimap_enabled()));
    SetSetting("gameplay.reveal_map", flag(cp_reveal_map()));
    SetSetting("gameplay.waypoints", flag(cp_waypoints_enabled()));
    SetSetting("gameplay.waypoint_route", flag(cp_route_enabled()));
    SetSetting("gameplay.objective_text", flag(cp_objective_text_enabled()));
    SetSetting("gameplay.infinite_health", flag(mb_infinite_health_enabled()));
    SetSetting("gameplay.unlock_all_doors", flag(door_unlock_enabled()));
    SetSetting("gameplay.unarmed_damage", flag(mb_unarmed_damage_enabled()));
    SetSetting("gameplay.no_clip", flag(nc_enabled()));
    // Stored as a plain number, which the load hands to mb_damage_multiplier_parse.
    SetSetting("gameplay.damage_multiplier", std::to_string(mb_damage_multiplier()));
    SetSetting("gameplay.show_enemy_health", flag(mb_enemy_health_enabled()));
    SetSetting("input.controller", flag(g_pad_config.enabled));
    // Without a positive size there is no placement to record, so the earlier display.window value
    // stays.
    if (p.place_width > 0 && p.place_height > 0) {
        // Four 32-bit numbers take at most 11 characters each; with three commas and the
        // terminator that makes 48 bytes.
        char place[64];
        std::snprintf(place, sizeof place, "%d,%d,%d,%d", p.place_x, p.place_y, p.place_width,
                      p.place_height);
        SetSetting("display.window", place);
    }
    // One save after the last change, instead of one for each setting.
    SaveSettings();
}

}  // namespace mb::session
