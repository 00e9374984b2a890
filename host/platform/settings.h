// Vocabulary of mirebrook.ini: key names, choice tables and defaults, plus the migration of
// keys written by older releases and the reset to defaults.
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/platform/ini_file.h"

struct mb_choice_t {
    const char* value;
    const char* label;
};

extern const mb_choice_t mb_display_modes[2];
extern const mb_choice_t mb_presentations[2];
extern const mb_choice_t mb_renderers[2];
extern const mb_choice_t mb_filters[3];
extern const mb_choice_t mb_damage_multipliers[6];
extern const mb_choice_t mb_render_resolutions[8];

namespace mb::settings {

inline constexpr const char* kDisplayMode = "display.mode";
inline constexpr const char* kPresentation = "display.presentation";
inline constexpr const char* kVSync = "display.vsync";
inline constexpr const char* kMonitor = "display.monitor";
inline constexpr const char* kWindowSize = "display.window_size";
inline constexpr const char* kWindowPlace = "display.window";
inline constexpr const char* kGraphicsCard = "display.graphics_card";
inline constexpr const char* kFilter = "graphics.filter";
inline constexpr const char* kIntegerScaling = "graphics.integer_scaling";
inline constexpr const char* kVivid = "graphics.vivid";
inline constexpr const char* kVideoEnhance = "graphics.video_enhance";
inline constexpr const char* kRenderer = "graphics.renderer";
inline constexpr const char* kRenderResolution = "graphics.render_resolution";
inline constexpr const char* kFpsLimit = "graphics.fps_limit";
inline constexpr const char* kLanguage = "gameplay.language";
inline constexpr const char* kFrameCounter = "gameplay.frame_counter";
inline constexpr const char* kFpsInTitle = "gameplay.fps_in_title";
inline constexpr const char* kResolutionInTitle = "gameplay.resolution_in_title";
inline constexpr const char* kSkipDialogue = "gameplay.skip_dialogue";
inline constexpr const char* kVideoSubtitles = "gameplay.video_subtitles";
inline constexpr const char* kCompass = "gameplay.compass";
inline constexpr const char* kMinimap = "gameplay.minimap";
inline constexpr const char* kRevealMap = "gameplay.reveal_map";
inline constexpr const char* kWaypoints = "gameplay.waypoints";
inline constexpr const char* kWaypointRoute = "gameplay.waypoint_route";
inline constexpr const char* kObjectiveText = "gameplay.objective_text";
inline constexpr const char* kInfiniteHealth = "gameplay.infinite_health";
inline constexpr const char* kUnlockAllDoors = "gameplay.unlock_all_doors";
inline constexpr const char* kUnarmedDamage = "gameplay.unarmed_damage";
inline constexpr const char* kNoClip = "gameplay.no_clip";
inline constexpr const char* kDamageMultiplier = "gameplay.damage_multiplier";
inline constexpr const char* kShowEnemyHealth = "gameplay.show_enemy_health";
inline constexpr const char* kController = "input.controller";
inline constexpr const char* kStickDeadzone = "input.stick_deadzone";
inline constexpr const char* kTriggerThreshold = "input.trigger_threshold";
inline constexpr const char* kCursorSpeed = "input.cursor_speed";
inline constexpr const char* kDetailedLogging = "logging.detailed";
inline constexpr const char* kMusicSoundFont = "music.soundfont";
inline constexpr const char* kGamePath = "game.path";
inline constexpr const char* kGameSource = "game.source";
inline constexpr const char* kGameVersion = "game.version";
inline constexpr const char* kLastExit = "session.last_exit";

inline constexpr const char* kWindowed = "windowed";
inline constexpr const char* kBorderless = "borderless";
inline constexpr const char* kLetterbox = "letterbox";
inline constexpr const char* kStretch = "stretch";

inline constexpr const char* kDefaultFilter = "nearest";
inline constexpr const char* kDefaultRenderer = "original";
inline constexpr const char* kDefaultRenderResolution = "800x600";
inline constexpr const char* kDefaultDamageMultiplier = "1";

// The default of every key, as the text a reader applies when the key is missing or empty;
// "" where the default is an empty or absent value.
struct KeyDefault {
    const char* key;
    const char* value;
};
extern const KeyDefault kKeyDefaults[];
extern const size_t kKeyDefaultCount;

// The default text of a dotted key; "" for keys without one (or unknown keys).
const char* DefaultFor(const std::string& dotted);
// Reads a dotted key, applying its default when the key is missing, empty or malformed.
std::string ReadText(const IniFile& file, const std::string& dotted);
bool ReadBool(const IniFile& file, const std::string& dotted);
int ReadInt(const IniFile& file, const std::string& dotted);

// Splits "section.key" at its first dot; a text without a dot is both section and key.
void Split(const std::string& dotted, std::string& section, std::string& key);
// Value of a dotted key in the document, empty when missing.
std::string Get(const IniFile& file, const std::string& dotted);
void Set(IniFile& file, const std::string& dotted, const std::string& value);

// Brings keys of older releases up to date; one note per change, in order.
std::vector<std::string> Migrate(IniFile& file);
// Empties the document but for the game's identity, its folder and the window place.
void ResetToDefaults(IniFile& file);

// Loads the settings document from `path`. When the file cannot be read the document is
// cleared, so every reader applies its default, and `error` keeps the reason.
bool LoadSettings(IniFile& file, const std::filesystem::path& path, std::string* error);
// Logs where the settings come from: "settings: " + path, and "settings: " + error +
// " (defaults)" when loading failed.
void LogSettingsSource(const std::filesystem::path& path, const std::string& error);
// Migrates the document and logs "settings: migrated " + each note; true when anything changed.
bool MigrateAndLog(IniFile& file);

// -1 for "monitor", else the leading number, 0 (no limit) when below 1.
int FpsLimitValue(const std::string& text);

template <size_t N>
int ChoiceIndex(const mb_choice_t (&table)[N], const std::string& value, const char* fallback) {
    for (size_t i = 0; i < N; ++i)
        if (value == table[i].value) return int(i);
    for (size_t i = 0; i < N; ++i)
        if (fallback && std::strcmp(fallback, table[i].value) == 0) return int(i);
    return 0;
}

}  // namespace mb::settings
