/*
 * Holds the choice tables and defaults of the settings, reads values with those defaults applied,
 * and rewrites outdated keys. Dotted names such as "display.mode" pass through Split to become the
 * section and key that IniFile takes. A reader hands the default to IniFile as the fallback, so a
 * key need not be present in the document to have a value. Migrate works on the same document and
 * returns its changes as notes, which MigrateAndLog sends to the log.
 */
#include "host/platform/settings.h"

#include <cstdlib>

#include "host/platform/logger.h"
#include "host/platform/paths.h"

// ChoiceIndex compares the first text of a pair and returns its position, so reordering a table
// changes the indexes callers get. The array sizes are repeated in the header and must be changed
// together with the entries.
const mb_choice_t mb_display_modes[2] = {{"windowed", "Windowed"},
                                         {"borderless", "Borderless Fullscreen"}};
const mb_choice_t mb_presentations[2] = {{"letterbox", "Letterbox"}, {"stretch", "Stretch"}};
const mb_choice_t mb_renderers[2] = {{"original", "Original"}, {"enhanced", "Enhanced"}};
const mb_choice_t mb_filters[3] = {
    {"nearest", "Nearest Neighbor"}, {"bilinear", "Bilinear"}, {"sharp", "Sharp"}};
const mb_choice_t mb_damage_multipliers[6] = {{"1", "1x"}, {"2", "2x"},   {"4", "4x"},
                                              {"6", "6x"}, {"10", "10x"}, {"100", "100x"}};
// The default "800x600" stands at index 1, which is what ChoiceIndex returns for an unknown value
// when that default is passed as the fallback.
const mb_choice_t mb_render_resolutions[8] = {
    {"640x480", "640 x 480"},
    {"800x600", "800 x 600"},
    {"1024x768", "1024 x 768"},
    {"1280x960", "1280 x 960"},
    {"1600x1200", "1600 x 1200"},
    {"1920x1080", "1920 x 1080 (4:3 picture)"},
    {"2560x1440", "2560 x 1440 (4:3 picture)"},
    {"3840x2160", "3840 x 2160 (4:3 picture)"},
};

namespace mb::settings {

// Every value is text, whatever type the reader returns; switches use "1" and "0" because ReadBool
// compares with "1". The order has no effect on the lookup, which goes by key.
const KeyDefault kKeyDefaults[] = {
    {kDisplayMode, "windowed"},
    {kPresentation, "letterbox"},
    {kVSync, "1"},
    {kMonitor, "1"},
    {kWindowSize, "auto"},
    {kWindowPlace, ""},
    {kGraphicsCard, ""},
    {kFilter, kDefaultFilter},
    {kIntegerScaling, "0"},
    {kVivid, "0"},
    {kVideoEnhance, "1"},
    {kRenderer, kDefaultRenderer},
    {kRenderResolution, kDefaultRenderResolution},
    {kFpsLimit, ""},
    {kLanguage, ""},
    {kFrameCounter, "0"},
    {kFpsInTitle, "0"},
    {kResolutionInTitle, "0"},
    {kSkipDialogue, "0"},
    {kVideoSubtitles, "1"},
    {kCompass, "0"},
    {kMinimap, "0"},
    {kRevealMap, "0"},
    {kWaypoints, "0"},
    {kWaypointRoute, "0"},
    {kObjectiveText, "0"},
    {kInfiniteHealth, "0"},
    {kUnlockAllDoors, "0"},
    {kUnarmedDamage, "0"},
    {kNoClip, "0"},
    {kDamageMultiplier, kDefaultDamageMultiplier},
    {kShowEnemyHealth, "0"},
    {kController, "1"},
    {kStickDeadzone, "24"},
    {kTriggerThreshold, "30"},
    {kCursorSpeed, "100"},
    {kDetailedLogging, "1"},
    {kMusicSoundFont, ""},
    {kGamePath, ""},
    {kGameSource, ""},
    {kGameVersion, ""},
    {kLastExit, ""},
};
// Computed here because the header declares the array without a size, so sizeof would not work for
// its users.
const size_t kKeyDefaultCount = sizeof kKeyDefaults / sizeof kKeyDefaults[0];

// Never returns null, so the readers can pass the result straight to std::string or strtol.
const char* DefaultFor(const std::string& dotted) {
    for (size_t i = 0; i < kKeyDefaultCount; ++i)
        if (dotted == kKeyDefaults[i].key) return kKeyDefaults[i].value;
    return "";
}

std::string ReadText(const IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    return file.Get(s, k, DefaultFor(dotted));
}

// Only the exact default "1" means true, so a key that is missing from the table or has an empty
// default falls back to false.
bool ReadBool(const IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    return file.GetBool(s, k, std::string(DefaultFor(dotted)) == "1");
}

// strtol gives 0 for an empty text, so a key without a default falls back to 0.
int ReadInt(const IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    return file.GetInt(s, k, int(std::strtol(DefaultFor(dotted), nullptr, 10)));
}

namespace {

using Conversion = std::string (*)(const std::string&);

std::string FullscreenToMode(const std::string& v) {
    return (v == "true" || v == "1") ? "borderless" : "windowed";
}

// Anything not listed becomes "nearest", including "integer", whose other half Migrate stores
// separately as graphics.integer_scaling.
std::string ScaleToFilter(const std::string& v) {
    if (v == "crt" || v == "catmull" || v == "sharp") return "sharp";
    if (v == "smooth" || v == "bilinear") return "bilinear";
    return "nearest";
}

// An explicit size passes unchanged; only an empty or "native" value turns into "auto".
std::string OutputSizeToWindowSize(const std::string& v) {
    return (v.empty() || v == "native") ? "auto" : v;
}

// "60" stays "60", while "0" or a text without a leading number becomes "unlimited".
std::string FpsLimitKey(const std::string& v) {
    int n = int(std::strtol(v.c_str(), nullptr, 10));
    return n >= 1 ? std::to_string(n) : "unlimited";
}

bool Has(const IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    return file.Has(s, k);
}

void Remove(IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    file.Remove(s, k);
}

// Moves a key out of the old [display] section. A value already stored under the new key wins, and
// the old key is then removed without a note. A null converter takes the text over as it is. For
// example, fullscreen=1 is written as display.mode=borderless. Since the old key is gone
// afterwards, a second run finds nothing to move.
void Move(IniFile& file, std::vector<std::string>& notes, const std::string& old_key,
          const std::string& new_key, Conversion convert) {
    if (!file.Has("display", old_key)) return;
    std::string old_value = file.Get("display", old_key, "");
    if (!Has(file, new_key)) {
        std::string value = convert ? convert(old_value) : old_value;
        if (!value.empty()) Set(file, new_key, value);
        notes.push_back("display." + old_key + "=" + old_value + " -> " + new_key + "=" + value);
    }
    file.Remove("display", old_key);
}

}  // namespace

void Split(const std::string& dotted, std::string& section, std::string& key) {
    size_t dot = dotted.find('.');
    // Only the first dot separates: "a.b.c" gives section "a" and key "b.c".
    if (dot == std::string::npos) {
        section = key = dotted;
    } else {
        section = dotted.substr(0, dot);
        key = dotted.substr(dot + 1);
    }
}

// Applies no default, unlike ReadText, so callers can tell an unset key from one that holds its
// default value.
std::string Get(const IniFile& file, const std::string& dotted) {
    std::string s, k;
    Split(dotted, s, k);
    return file.Get(s, k, "");
}

void Set(IniFile& file, const std::string& dotted, const std::string& value) {
    std::string s, k;
    Split(dotted, s, k);
    file.Set(s, k, value);
}

// The steps run in a fixed order because later ones look at keys that earlier ones have written or
// removed.
std::vector<std::string> Migrate(IniFile& file) {
    std::vector<std::string> notes;
    // 1: an old integer scale also switched integer scaling on.
    if (file.Has("display", "scale") && file.Get("display", "scale", "") == "integer" &&
        !Has(file, kIntegerScaling)) {
        // Has to happen before display.scale is moved, since the move removes that key. An old
        // scale=integer thus ends as integer_scaling=1 together with filter=nearest.
        Set(file, kIntegerScaling, "1");
        notes.push_back("display.scale=integer -> graphics.integer_scaling=1");
    }
    Move(file, notes, "fullscreen", kDisplayMode, FullscreenToMode);
    Move(file, notes, "scale", kFilter, ScaleToFilter);
    // Catches outdated names stored directly under graphics.filter. A value that has just been
    // moved from display.scale is already converted and does not match.
    if (Has(file, kFilter)) {
        std::string v = Get(file, kFilter);
        if (v == "crt" || v == "catmull") {
            Set(file, kFilter, "sharp");
            notes.push_back("graphics.filter=" + v +
                            " -> sharp: Catmull-Rom and CRT are gone, Sharp is the best scale");
        }
    }
    Move(file, notes, "vivid", kVivid, nullptr);
    Move(file, notes, "output_size", kWindowSize, OutputSizeToWindowSize);
    Move(file, notes, "fps_overlay", kFrameCounter, nullptr);
    Move(file, notes, "fps_limit", kFpsLimit, FpsLimitKey);
    Move(file, notes, "controller", kController, nullptr);
    // Runs after the move, so one removal covers both spellings: display.fps_limit=60 first
    // becomes graphics.fps_limit=60 and is then dropped, which leaves two notes.
    if (Has(file, kFpsLimit)) {
        Remove(file, kFpsLimit);
        notes.push_back(
            "graphics.fps_limit dropped: the window presents at the monitor's refresh rate");
    }
    // These keys have no successor, so they are removed and not moved.
    for (const char* name : {"gdi", "backend"}) {
        if (file.Has("display", name)) {
            file.Remove("display", name);
            notes.push_back(std::string("display.") + name +
                            " dropped: the presenter falls back to GDI on its own");
        }
    }
    for (const char* name :
         {"mute", "master_volume", "music_volume", "sfx_volume", "voice_volume"}) {
        if (file.Has("audio", name)) {
            file.Remove("audio", name);
            notes.push_back(std::string("audio.") + name +
                            " dropped: the game's own volume settings apply");
        }
    }
    if (file.Has("sound", "mute")) {
        file.Remove("sound", "mute");
        notes.push_back("sound.mute dropped: the game's own volume settings apply");
    }
    static const char* const kFirstLayout[5][2] = {{"pad_left_click", "lt"},
                                                   {"pad_right_click", "rt"},
                                                   {"pad_skip", "x"},
                                                   {"pad_escape", "back"},
                                                   {"pad_enter", "start"}};
    bool first_layout = true;
    for (const auto& pair : kFirstLayout) {
        // All five buttons must match, and a missing key reads as "" and counts as different. One
        // changed button is enough to keep the whole layout as the user's own.
        if (file.Get("input", pair[0], "") != pair[1]) {
            first_layout = false;
            break;
        }
    }
    if (first_layout) {
        for (const auto& pair : kFirstLayout) file.Remove("input", pair[0]);
        notes.push_back("input.pad_* first controller layout -> the current defaults");
    }
    if (file.Has("input", "mouse_sensitivity")) {
        file.Remove("input", "mouse_sensitivity");
        notes.push_back(
            "input.mouse_sensitivity dropped: the Options menu's value in CONFIG and the saves "
            "applies");
    }
    if (file.Has("input", "mouse_mode")) {
        file.Remove("input", "mouse_mode");
        notes.push_back("input.mouse_mode dropped: the mouse is absolute");
    }
    return notes;
}

// The four values are read before Clear, which would lose them. Empty ones are not written back,
// so a key that was not set stays absent.
void ResetToDefaults(IniFile& file) {
    std::string source = Get(file, kGameSource);
    std::string path = Get(file, kGamePath);
    std::string window = Get(file, kWindowPlace);
    std::string version = Get(file, kGameVersion);
    file.Clear();
    if (!version.empty()) Set(file, kGameVersion, version);
    if (!source.empty()) Set(file, kGameSource, source);
    if (!path.empty()) Set(file, kGamePath, path);
    if (!window.empty()) Set(file, kWindowPlace, window);
}

bool LoadSettings(IniFile& file, const std::filesystem::path& path, std::string* error) {
    if (file.Load(path, error)) return true;
    // Drops whatever the document held before or took in during the failed load, so that no
    // leftover value hides a default.
    file.Clear();
    return false;
}

void LogSettingsSource(const std::filesystem::path& path, const std::string& error) {
    Log().Write("info", "settings: " + PathToUtf8(path));
    // An empty error stands for a successful load, and then only the path is logged.
    if (!error.empty()) Log().Write("info", "settings: " + error + " (defaults)");
}

bool MigrateAndLog(IniFile& file) {
    std::vector<std::string> notes = Migrate(file);
    for (const std::string& note : notes) Log().Write("info", "settings: migrated " + note);
    return !notes.empty();
}

// Reads the leading number only: "60 fps" gives 60. "unlimited" has no leading number, so strtol
// returns 0, which means no limit; negative numbers give 0 as well.
int FpsLimitValue(const std::string& text) {
    if (text == "monitor") return -1;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n < 1 ? 0 : int(n);
}

}  // namespace mb::settings
