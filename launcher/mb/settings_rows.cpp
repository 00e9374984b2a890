// The Graphics, Gameplay and Cheats pages: settings rows only.
#include <string>

#include "launcher/mb/settings_pages.h"
#include "text/interface_lookup.h"

namespace mb {

namespace s = settings;

// Takes no view, because its choices come from fixed tables that Options turns into lists. Each
// call passes a label, a help text, a settings key and a default, and the order of the calls is
// the order on the page. No value is kept here.
void GraphicsRows(qrv::Ui& ui) {
    // The list from Options is a temporary that is gone when the statement ends, so the widget can
    // use it only during the call. The same holds for the combos below.
    ui.Choice("Renderer",
              "Original shows the picture the game draws at 320 x 200. Enhanced composes the "
              "dungeon from the game's own decompressed sprites on the GPU at the Render "
              "resolution, so scaled sprites keep the detail the 320 x 200 picture drops; the "
              "interface and anything else the game draws are shown as it draws them. Needs "
              "Vulkan; Original is used when it cannot run.",
              s::kRenderer, s::kDefaultRenderer, Options(mb_renderers), 2);
    // The picture sizes in the help are the monitor height times 4/3: 1080 gives 1440, 1440 gives
    // 1920 and 2160 gives 2880. They are written out by hand, so a change to the table of
    // resolutions needs a change here too.
    ui.Combo("Render resolution",
             "The size the Enhanced renderer composes the picture at, always 4:3. The 1920 x "
             "1080, 2560 x 1440 and 3840 x 2160 choices compose the 4:3 picture at that monitor "
             "height (1440 x 1080, 1920 x 1440, 2880 x 2160). The Filter then scales it to the "
             "window.",
             s::kRenderResolution, s::kDefaultRenderResolution, Options(mb_render_resolutions));
    ui.Combo("Filter",
             "How the picture is scaled. Nearest Neighbor shows the original pixels, hard-edged. "
             "Bilinear is a plain smooth scale with no sharpening. Sharp is the best quality: the "
             "interface and text stay crisp (sharp-bilinear) and, with the Enhanced renderer, "
             "sprites are enlarged once with Catmull-Rom and FidelityFX CAS. F12 switches while "
             "playing.",
             s::kFilter, s::kDefaultFilter, Options(mb_filters));
    // With square pixels a 320 x 200 picture is 1.6 times as wide as it is high, against 1.33 for
    // 4:3, which is why the help calls it a little wider.
    ui.Toggle("Integer scaling",
              "Scales the picture by whole multiples of its pixels, so every pixel is the same "
              "size, with black borders around it. Square pixels: the picture is a little wider "
              "than its original 4:3 shape.",
              s::kIntegerScaling, false, "Off", "On");
    // The key is named in plain text, as F12 is for the filter, so a changed key binding has to be
    // changed in these sentences as well.
    ui.Toggle("Vivid color",
              "More saturated colors and a little more contrast. F9 switches while playing.",
              s::kVivid, false, "Off", "On");
    // The one toggle on this page whose default is on. The widths in the help differ by the factor
    // 4/3: 432 * 4 / 3 = 576.
    ui.Toggle("Video enhancements",
              "Movies are scaled once from the frame the game decodes (432 x 320), not from the "
              "picture it widens to 576 x 320: the codec's 8 x 8 block edges are softened where "
              "the picture is smooth, the palette's dither is smoothed and the scale is "
              "Catmull-Rom. Off shows the player's own picture through the Filter. Needs Vulkan.",
              s::kVideoEnhance, true, "Off", "On");
    ui.EndRows();
}

// The language list and its default come from the caller's view, while the toggles below are the
// same for each call.
void GameplayRows(qrv::Ui& ui, const GameplayPageView& v) {
    ui.Help(
        "Press F10 in-game to open the settings menu. Compatible options can be changed there "
        "while you play.");
    // The default is passed as a pointer into the view, so the view has to outlive the call. A
    // view left as constructed offers no languages and has "original" as its default.
    ui.Combo("Language", "Select the language used for game text and subtitles.", s::kLanguage,
             v.default_language.c_str(), v.languages);
    // One entry is one toggle, drawn in array order, so a new setting of this kind needs only a
    // new entry. The fallback is the default handed to Toggle; only Video Subtitles starts on. The
    // last two texts name the off and on states, which read Hidden and Shown for the frame
    // counter.
    struct Row {
        const char* label;
        const char* help;
        const char* key;
        bool fallback;
        const char* off;
        const char* on;
    } rows[] = {
        {"Frame rate in title",
         "Shows the frame rate the window presents in its title: Mirebrook Ravudiduze | FPS: 60.00",
         s::kFpsInTitle, false, "Off", "On"},
        {"Render resolution in title",
         "Shows the resolution the picture is drawn at in the window title: Mirebrook Ravudiduze "
         "| 1440x1080. It is the Enhanced renderer's composition size, or the game's own "
         "framebuffer (320x200, 640x480 in movies) with the Original renderer; never the size of "
         "the window.",
         s::kResolutionInTitle, false, "Off", "On"},
        {"Frame counter",
         "Shows the presented frame rate and frame time in a corner of the game. F6 shows or hides "
         "it while playing.",
         s::kFrameCounter, false, "Hidden", "Shown"},
        {"Skip Dialogue", "Press A or Space to advance dialogue pages or skip videos.",
         s::kSkipDialogue, false, "Off", "On"},
        {"Video Subtitles",
         "Shows subtitles in the chosen language over the movies, where people speak.",
         s::kVideoSubtitles, true, "Off", "On"},
        {"Enable Compass",
         "Shows a compass at the top of the game picture that turns with the party.", s::kCompass,
         false, "Off", "On"},
        {"Enable Minimap",
         "Shows a minimap of the explored dungeon in the bottom left corner of the game picture, "
         "turning with the party.",
         s::kMinimap, false, "Off", "On"},
        {"Reveal Full Map",
         "Reveals unexplored areas on the minimap without changing your save or in-game "
         "exploration progress.",
         s::kRevealMap, false, "Off", "On"},
        {"Enable Waypoints",
         "Marks the current objective on the compass and the minimap, with its distance in steps "
         "under the compass. The game sets the objectives itself; F1 (View on the controller) "
         "shows the Map & Objectives panel at any time.",
         s::kWaypoints, false, "Off", "On"},
        {"Show Waypoint Route",
         "Draws the way to the current objective on the minimap and shows which way the next step "
         "goes. Needs Enable Waypoints.",
         s::kWaypointRoute, false, "Off", "On"},
        {"Show Objective Text",
         "Shows the current objective under the compass, hidden while a character speaks.",
         s::kObjectiveText, false, "Off", "On"},
        {"Show Enemy Health",
         "Shows the health of the enemies in reach as a bar. Display only: the game is not "
         "changed.",
         s::kShowEnemyHealth, false, "Off", "On"},
    };
    // Every entry is drawn whatever the other settings say: the waypoint route stays on the page
    // while waypoints are off, and only its help text tells the player that it needs them.
    for (const Row& r : rows) ui.Toggle(r.label, r.help, r.key, r.fallback, r.off, r.on);
    ui.EndRows();
}

// The toggles here all default to off, so a cheat has to be switched on by the player; the
// multiplier takes its default from the settings constants.
void CheatsRows(qrv::Ui& ui) {
    ui.Toggle("Infinite Health", "Prevents the player from losing health or dying from damage.",
              s::kInfiniteHealth, false, "Off", "On");
    ui.Toggle(
        "Unlock All Doors",
        "Allows locked doors to be opened without keys while preserving essential story events.",
        s::kUnlockAllDoors, false, "Off", "On");
    ui.Toggle("Unarmed Damage",
              "Makes unarmed attacks deal damage even against armored enemies. Works with Damage "
              "Multiplier.",
              s::kUnarmedDamage, false, "Off", "On");
    // The sentence is joined at run time because the hero's name is a shared constant. It is held
    // in a local string since Combo gets only a pointer to its text, which must stay valid through
    // the call.
    const std::string help = std::string("Multiplies the damage ") + kHeroName +
                             " deals to enemies after armor. Hits that deal no damage stay at "
                             "zero. 1x is the original game.";
    // A multiplier leaves a hit of 0 at 0 whatever the factor, while a hit of 5 at a factor of 2
    // becomes 10. That is why the help of Unarmed Damage mentions this setting: it supplies damage
    // that can be multiplied.
    ui.Combo("Damage Multiplier", help.c_str(), s::kDamageMultiplier, s::kDefaultDamageMultiplier,
             Options(mb_damage_multipliers));
    ui.Toggle("No Clip", "Walk through walls, closed doors and solid obstacles.", s::kNoClip, false,
              "Off", "On");
    ui.EndRows();
}

}  // namespace mb
