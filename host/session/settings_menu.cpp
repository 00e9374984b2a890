/*
 * Moves settings between the menu's record and the live session. MenuValues reads the present
 * settings and the aid switches into a record, and MenuResult passes an edited record to
 * ApplyMenuValues. That function copies the presentation fields directly but compares the aids
 * with their live state first, so their setters and log lines run only on a real change. It ends
 * with a new layout and a store.
 */
#include "host/session/settings_menu.h"

#include <algorithm>
#include <string>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/gfx_scene.h"
#include "host/platform/logger.h"
#include "host/platform/settings.h"
#include "host/session/present_settings.h"
#include "host/session/session_records.h"
#include "present/present_types.h"
#include "present/presenter.h"

namespace mb::session {

namespace {
void info(const std::string& line) {
    Log().Write("info", line);
}
const char* on_off(int v) {
    return v ? "on" : "off";
}
// Compares as on or off, so 1 and 2 count as equal and no needless change is logged.
bool differs(int a, int b) {
    return (a != 0) != (b != 0);
}
}  // namespace

void MenuValues(sm_values_t* v) {
    const PresentSettings& p = g_present;
    v->borderless = p.borderless;
    v->stretch = p.stretch;
    v->vsync = p.vsync;
    v->renderer = p.enhanced;
    v->render_resolution = p.render_resolution;
    v->filter = p.filter;
    v->integer_scaling = p.integer_scaling;
    v->vivid = p.vivid;
    v->video_enhance = p.video_enhance;
    v->fps_in_title = g_fps_title;
    v->resolution_in_title = g_resolution_title;
    v->frame_counter = g_frame_counter;
    v->skip_dialogue = mb_skip_enabled();
    // Only the lowest bit goes into the record.
    v->video_subtitles = g_video_subtitles.load() & 1;
    v->compass = cp_compass_enabled();
    v->minimap = cp_minimap_enabled();
    v->reveal_map = cp_reveal_map();
    v->waypoints = cp_waypoints_enabled();
    v->waypoint_route = cp_route_enabled();
    v->objective_text = cp_objective_text_enabled();
    v->infinite_health = mb_infinite_health_enabled();
    v->unlock_all_doors = door_unlock_enabled();
    v->show_enemy_health = mb_enemy_health_enabled();
    v->unarmed_damage = mb_unarmed_damage_enabled();
    v->no_clip = nc_enabled();
    // The menu holds a row of mb_damage_multipliers, not the factor itself. The live factor is
    // turned into text and looked up there, with "1" as the fallback; ApplyMenuValues goes the
    // opposite way.
    v->damage_multiplier = mb::settings::ChoiceIndex(mb_damage_multipliers,
                                                     std::to_string(mb_damage_multiplier()), "1");
}

void MenuResult(int flags, const sm_values_t& values) {
    // One input can both change a value and close the menu, so the two flags are tested separately
    // and the change is applied before the close is logged.
    if (flags & SM_CHANGED) ApplyMenuValues(values);
    if (flags & SM_CLOSED) info("menu: closed");
}

void ApplyMenuValues(const sm_values_t& v) {
    PresentSettings& p = g_present;
    // The fullscreen switch is requested only when the mode differs; other edits in the menu leave
    // the window mode alone.
    if (differs(v.borderless, p.borderless)) present_set_fullscreen(v.borderless);
    p.vsync = v.vsync;
    p.stretch = v.stretch;
    p.filter = v.filter;
    p.integer_scaling = v.integer_scaling;
    p.vivid = v.vivid;
    p.video_enhance = v.video_enhance;
    p.enhanced = v.renderer;
    p.render_resolution = v.render_resolution;
    // The scene hook runs only if the enhanced renderer is chosen and the plain renderer is not in
    // use. The choice itself is still kept in p.enhanced above.
    gfx_scene_enable(v.renderer != 0 && p.plain_renderer == 0);
    g_frame_counter = v.frame_counter;
    g_fps_title = v.fps_in_title != 0;
    g_resolution_title = v.resolution_in_title != 0;

    if (differs(v.skip_dialogue, mb_skip_enabled())) {
        mb_skip_set_enabled(v.skip_dialogue);
        info(std::string("gameplay: Skip Dialogue ") + on_off(v.skip_dialogue));
    }
    if (differs(v.video_subtitles, g_video_subtitles.load())) {
        g_video_subtitles.exchange(v.video_subtitles != 0);
        info(std::string("gameplay: Video Subtitles ") + on_off(v.video_subtitles));
    }
    // These three switches share one setter, so a change in one sends all three and the log line
    // states the whole group.
    if (differs(v.compass, cp_compass_enabled()) || differs(v.minimap, cp_minimap_enabled()) ||
        differs(v.reveal_map, cp_reveal_map())) {
        cp_configure(v.compass, v.minimap, v.reveal_map);
        info(std::string("gameplay: Compass ") + on_off(v.compass) + ", Minimap " +
             on_off(v.minimap) + ", Reveal Full Map " + on_off(v.reveal_map));
    }
    if (differs(v.waypoints, cp_waypoints_enabled()) ||
        differs(v.waypoint_route, cp_route_enabled())) {
        cp_configure_waypoints(v.waypoints, v.waypoint_route);
        info(std::string("gameplay: Waypoints ") + on_off(v.waypoints) + ", Waypoint Route " +
             on_off(v.waypoint_route));
    }
    if (differs(v.objective_text, cp_objective_text_enabled())) {
        cp_configure_objective_text(v.objective_text);
        info(std::string("gameplay: Objective Text ") + on_off(v.objective_text));
    }
    if (differs(v.infinite_health, mb_infinite_health_enabled())) {
        mb_infinite_health_set(v.infinite_health);
        // The number is the running total of absorbed hits at the moment of the switch, also when
        // it is being turned off.
        info(std::string("gameplay: Infinite Health ") + on_off(v.infinite_health) + ", " +
             std::to_string(mb_infinite_health_blocked()) + " hit(s) absorbed so far");
    }
    if (differs(v.unlock_all_doors, door_unlock_enabled())) {
        door_unlock_set(v.unlock_all_doors);
        door_stats_t doors{};
        door_stats(&doors);
        info(std::string("gameplay: Unlock All Doors ") + on_off(v.unlock_all_doors) + ", " +
             std::to_string(doors.unlocked) + " door(s) unlocked so far");
    }
    if (differs(v.unarmed_damage, mb_unarmed_damage_enabled())) {
        mb_unarmed_damage_set(v.unarmed_damage);
        mb_combat_stats_t combat{};
        mb_combat_stats(&combat);
        info(std::string("gameplay: Unarmed Damage ") + on_off(v.unarmed_damage) + ", " +
             std::to_string(combat.punches_benefited) + " punch(es) benefited so far");
    }
    if (differs(v.no_clip, nc_enabled())) {
        nc_set(v.no_clip);
        // Follows the switch in both directions, whether no-clip was turned on or off.
        mb_noclip_reset();
        info(std::string("gameplay: No Clip ") + on_off(v.no_clip) + ", " + NoClipTotals());
    }
    // The clamp keeps the row inside 0 to 5 before it indexes the table. The row's text is then
    // parsed, and the factors are compared, so two rows with the same factor would cause no
    // change.
    const int row = std::clamp(v.damage_multiplier, 0, 5);
    const int factor = mb_damage_multiplier_parse(mb_damage_multipliers[row].value);
    if (factor != mb_damage_multiplier()) {
        mb_damage_multiplier_set(factor);
        info("gameplay: Damage Multiplier " + std::to_string(factor) + "x");
    }
    if (differs(v.show_enemy_health, mb_enemy_health_enabled())) {
        mb_enemy_health_set(v.show_enemy_health);
        info(std::string("gameplay: Show Enemy Health ") + on_off(v.show_enemy_health));
    }
    // Needs the new stretch, filter and scaling values, so it comes after all the assignments
    // above.
    present_relayout();
    // Stores even if nothing differed, since the presentation fields are copied without a
    // comparison.
    StorePresentSettings();
}

}  // namespace mb::session
