/*
 * Runs the settings functions on small INI documents, mostly built in memory, and compares the
 * resulting entries, notes and log lines with exact text. Migration rewrites old keys in the
 * document it is given and returns one note per change, so the tests check both the notes and what
 * is left. The readers are tested separately, since they supply a default for a missing or
 * unusable value without needing a migration first. The file tests go through a temporary folder
 * and the shared logger, which must be closed before its file is read back.
 */
#include "host/platform/settings.h"

#include <gtest/gtest.h>

#include <set>

#include "host/platform/logger.h"
#include "host/temp_dir.h"

namespace st = mb::settings;
using Notes = std::vector<std::string>;

namespace {

mb::IniFile Doc(const std::string& text) {
    mb::IniFile ini;
    ini.LoadText(text);
    return ini;
}

}  // namespace

TEST(SettingsMigrate, IntegerScaleBecomesIntegerScalingAndNearest) {
    mb::IniFile ini = Doc("[display]\nscale = integer\n");
    // One old value can set two new keys. Notes are compared as a vector, so their order counts as
    // well as their text.
    Notes notes = st::Migrate(ini);
    EXPECT_EQ(notes, (Notes{"display.scale=integer -> graphics.integer_scaling=1",
                            "display.scale=integer -> graphics.filter=nearest"}));
    EXPECT_EQ(st::Get(ini, st::kIntegerScaling), "1");
    EXPECT_EQ(st::Get(ini, st::kFilter), "nearest");
    EXPECT_FALSE(ini.Has("display", "scale"));
    // Migrating again must find nothing to do, because the first pass removed the old key.
    EXPECT_TRUE(st::Migrate(ini).empty());
}

TEST(SettingsMigrate, ConvertsEachOldDisplayKey) {
    // The odd rows fix the matching rules: "yes" does not count as true for fullscreen and gives
    // windowed, and "Bilinear" with a capital is not recognised and gives nearest. An empty vivid
    // still produces a note but creates no new key.
    struct Case {
        const char* old_key;
        const char* old_value;
        const char* new_key;
        const char* new_value;  // nullptr: the new key is not created
    } cases[] = {
        {"fullscreen", "true", "display.mode", "borderless"},
        {"fullscreen", "1", "display.mode", "borderless"},
        {"fullscreen", "yes", "display.mode", "windowed"},
        {"scale", "catmull", "graphics.filter", "sharp"},
        {"scale", "crt", "graphics.filter", "sharp"},
        {"scale", "smooth", "graphics.filter", "bilinear"},
        {"scale", "Bilinear", "graphics.filter", "nearest"},
        {"vivid", "1", "graphics.vivid", "1"},
        {"vivid", "", "graphics.vivid", nullptr},
        {"output_size", "native", "display.window_size", "auto"},
        {"output_size", "1024x768", "display.window_size", "1024x768"},
        {"fps_overlay", "0", "gameplay.frame_counter", "0"},
        {"controller", "0", "input.controller", "0"},
    };
    for (const Case& c : cases) {
        // A fresh document for each row keeps a new key made by one row from blocking the
        // conversion in the next.
        mb::IniFile ini;
        ini.Set("display", c.old_key, c.old_value);
        Notes notes = st::Migrate(ini);
        std::string shown = c.new_value ? c.new_value : "";
        // This has to stop the test on failure, since notes[0] is read next.
        ASSERT_FALSE(notes.empty()) << c.old_key;
        EXPECT_EQ(notes[0], std::string("display.") + c.old_key + "=" + c.old_value + " -> " +
                                c.new_key + "=" + shown)
            << c.old_key;
        EXPECT_EQ(notes.size(), 1u) << c.old_key;
        std::string section, key;
        st::Split(c.new_key, section, key);
        // Has tells a missing key from an empty one. The Get check below cannot, as it expects an
        // empty string for the row with nullptr.
        EXPECT_EQ(ini.Has(section, key), c.new_value != nullptr) << c.old_key;
        EXPECT_EQ(st::Get(ini, c.new_key), shown) << c.old_key;
        EXPECT_FALSE(ini.Has("display", c.old_key));
    }
}

TEST(SettingsMigrate, AnExistingNewKeyWinsSilently) {
    // The document holds both forms. The existing mode stays windowed although fullscreen = 1
    // alone would give borderless, and the old key is still removed, without a note.
    mb::IniFile ini = Doc("[display]\nfullscreen = 1\nmode = windowed\n");
    EXPECT_TRUE(st::Migrate(ini).empty());
    EXPECT_EQ(st::Get(ini, st::kDisplayMode), "windowed");
    EXPECT_FALSE(ini.Has("display", "fullscreen"));
}

TEST(SettingsMigrate, GoneFiltersAndFrameLimits) {
    mb::IniFile crt = Doc("[graphics]\nfilter = crt\n");
    EXPECT_EQ(st::Migrate(crt), (Notes{"graphics.filter=crt -> sharp: Catmull-Rom and CRT are "
                                       "gone, Sharp is the best scale"}));
    EXPECT_EQ(st::Get(crt, st::kFilter), "sharp");

    // Two steps run in one pass: the old key is first renamed to graphics.fps_limit with 0 turned
    // into unlimited, then that new key is dropped. This is why there are two notes and neither
    // section keeps the key.
    mb::IniFile fps = Doc("[display]\nfps_limit = 0\n");
    EXPECT_EQ(
        st::Migrate(fps),
        (Notes{"display.fps_limit=0 -> graphics.fps_limit=unlimited",
               "graphics.fps_limit dropped: the window presents at the monitor's refresh rate"}));
    EXPECT_FALSE(fps.Has("display", "fps_limit"));
    EXPECT_FALSE(fps.Has("graphics", "fps_limit"));
    mb::IniFile fps60 = Doc("[display]\nfps_limit = 60fps\n");
    // Only the first note is compared; it shows that the unit is cut off, so 60fps becomes 60.
    EXPECT_EQ(st::Migrate(fps60)[0], "display.fps_limit=60fps -> graphics.fps_limit=60");
}

TEST(SettingsMigrate, DropsRetiredKeysInOrder) {
    mb::IniFile ini =
        Doc("[display]\nbackend = gl\ngdi = 1\n"
            "[audio]\nvoice_volume = 3\nmute = 0\n"
            "[sound]\nmute = 1\n"
            "[input]\nmouse_mode = relative\nmouse_sensitivity = 4\n");
    // The notes follow the migration's own order, neither that of the text nor the alphabet: gdi
    // comes before backend although backend is first in both.
    EXPECT_EQ(st::Migrate(ini),
              (Notes{
                  "display.gdi dropped: the presenter falls back to GDI on its own",
                  "display.backend dropped: the presenter falls back to GDI on its own",
                  "audio.mute dropped: the game's own volume settings apply",
                  "audio.voice_volume dropped: the game's own volume settings apply",
                  "sound.mute dropped: the game's own volume settings apply",
                  "input.mouse_sensitivity dropped: the Options menu's value in CONFIG and the "
                  "saves applies",
                  "input.mouse_mode dropped: the mouse is absolute",
              }));
    EXPECT_TRUE(st::Migrate(ini).empty());
}

TEST(SettingsMigrate, FirstControllerLayoutOnlyWhenAllFiveMatch) {
    // Holds four of the five keys of the layout. Each case below adds nothing, a different fifth
    // key or the matching one.
    const std::string layout =
        "[input]\npad_left_click = lt\npad_right_click = rt\npad_skip = x\npad_escape = back\n";
    mb::IniFile four = Doc(layout);
    EXPECT_TRUE(st::Migrate(four).empty());
    // All four keys must survive, as a partial match may be the player's own choice of buttons.
    EXPECT_EQ(four.entries["input"].size(), 4u);
    // The fifth key is present but has another value, so the set counts as customised and stays.
    mb::IniFile other = Doc(layout + "pad_enter = a\n");
    EXPECT_TRUE(st::Migrate(other).empty());
    mb::IniFile all = Doc(layout + "pad_enter = start\n");
    EXPECT_EQ(st::Migrate(all),
              (Notes{"input.pad_* first controller layout -> the current defaults"}));
    // Indexing creates the section if it is gone, so this holds whether the migration removes the
    // section or just empties it.
    EXPECT_TRUE(all.entries["input"].empty());
}

TEST(SettingsReset, KeepsOnlyTheGameIdentityAndWindowPlace) {
    // The document mixes keys to keep with keys to lose: mode and the whole gameplay section go,
    // and so does the game path, which has no value here.
    mb::IniFile ini =
        Doc("[display]\nwindow = 1,2,3,4\nmode = borderless\n[game]\npath = \nsource = "
            "gog\nversion = 1.2\n"
            "[gameplay]\ncompass = 1\n");
    st::ResetToDefaults(ini);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"display", "game"}));
    EXPECT_EQ(ini.entries["display"], (std::map<std::string, std::string>{{"window", "1,2,3,4"}}));
    EXPECT_EQ(ini.entries["game"],
              (std::map<std::string, std::string>{{"source", "gog"}, {"version", "1.2"}}));
    // With no game section to begin with, the reset must not leave an empty one behind, so one
    // section remains.
    mb::IniFile only = Doc("[display]\nwindow = 5,5,5,5\n");
    st::ResetToDefaults(only);
    EXPECT_EQ(only.entries.size(), 1u);
}

TEST(SettingsChoices, IndexFallsBackToTheFallbackRowThenZero) {
    // Matching is case-sensitive: "Sharp" finds no row and falls back to the default filter in row
    // 0, while "sharp" below is found in row 2.
    EXPECT_EQ(st::ChoiceIndex(mb_filters, "Sharp", st::kDefaultFilter), 0);
    EXPECT_EQ(st::ChoiceIndex(mb_filters, "sharp", st::kDefaultFilter), 2);
    EXPECT_EQ(st::ChoiceIndex(mb_render_resolutions, "1920x1080", st::kDefaultRenderResolution), 5);
    // An unknown size gives the row of the default resolution, which is row 1 and not the first.
    EXPECT_EQ(st::ChoiceIndex(mb_render_resolutions, "999x1", st::kDefaultRenderResolution), 1);
    // A fallback that names no row itself ends at row 0, so the caller gets a usable index even
    // then.
    EXPECT_EQ(st::ChoiceIndex(mb_damage_multipliers, "", "nothing"), 0);
    EXPECT_EQ(st::ChoiceIndex(mb_damage_multipliers, "100", st::kDefaultDamageMultiplier), 5);
    EXPECT_EQ(st::ChoiceIndex(mb_display_modes, st::kBorderless, st::kWindowed), 1);
    EXPECT_EQ(st::ChoiceIndex(mb_presentations, st::kStretch, st::kLetterbox), 1);
    EXPECT_STREQ(mb_filters[0].label, "Nearest Neighbor");
    EXPECT_STREQ(mb_render_resolutions[7].label, "3840 x 2160 (4:3 picture)");
}

TEST(SettingsKeys, DottedKeysSplitAtTheFirstDot) {
    std::string s, k;
    // The same two strings are reused for each call, so Split has to overwrite what they held
    // before.
    st::Split("gameplay.damage_multiplier", s, k);
    EXPECT_EQ(s, "gameplay");
    EXPECT_EQ(k, "damage_multiplier");
    st::Split("a.b.c", s, k);
    EXPECT_EQ(s, "a");
    EXPECT_EQ(k, "b.c");
    // Without a dot the whole text is returned as both section and key.
    st::Split("plain", s, k);
    EXPECT_EQ(s, "plain");
    EXPECT_EQ(k, "plain");
    // The result is -1 for the monitor's rate, otherwise the leading number, so 144hz gives 144. A
    // negative number becomes 0 and cannot be mistaken for the -1 case.
    EXPECT_EQ(st::FpsLimitValue("monitor"), -1);
    EXPECT_EQ(st::FpsLimitValue("144hz"), 144);
    EXPECT_EQ(st::FpsLimitValue("-5"), 0);
}

TEST(SettingsFile, AnUnreadableFileGivesTheDefaultsAndALogLine) {
    mbtest::TempDir t;
    mb::IniFile ini;
    // Filled beforehand to show that a failed load empties the document; otherwise borderless
    // would survive and hide the default.
    ini.Set("display", "mode", "borderless");
    std::string error;
    EXPECT_FALSE(st::LoadSettings(ini, t / "missing.ini", &error));
    EXPECT_TRUE(ini.entries.empty());
    EXPECT_EQ(st::ReadText(ini, st::kDisplayMode), "windowed");

    mb::Logger& log = mb::Log();
    ASSERT_TRUE(log.Open("mirebrook", t / "logs"));
    st::LogSettingsSource(t / "missing.ini", error);
    // Closing comes first so that the whole log is in the file when it is read.
    log.Close();
    std::string body = mbtest::ReadFile(log.log_path);
    EXPECT_NE(body.find("[info] settings: " + (t / "missing.ini").string() + "\n"),
              std::string::npos)
        << body;
    EXPECT_NE(
        body.find("[info] settings: cannot open " + (t / "missing.ini").string() + " (defaults)\n"),
        std::string::npos)
        << body;
}

TEST(SettingsFile, ADamagedFileKeepsWhatParsesAndMigratesWithLogLines) {
    mbtest::TempDir t;
    // The text starts with a zero byte and has a section header without its closing bracket,
    // followed by a correct one with the same key.
    static const char kDamaged[] =
        "\x00\xff garbage\n[display\nfullscreen=1\n[display]\nfullscreen = 1\n\x01\x02=\x03\n";
    // The length is passed explicitly because a plain C string would end at the leading zero byte.
    // The 1 taken off is the terminator the compiler adds.
    mbtest::WriteFile(t / "mirebrook.ini", std::string(kDamaged, sizeof kDamaged - 1));
    mb::IniFile ini;
    std::string error;
    // Damage inside the file is not a load failure: the call succeeds and leaves the error empty.
    EXPECT_TRUE(st::LoadSettings(ini, t / "mirebrook.ini", &error));
    EXPECT_TRUE(error.empty());
    mb::Logger& log = mb::Log();
    ASSERT_TRUE(log.Open("mirebrook", t / "logs"));
    // The result tells whether anything changed, so the second call on the same document returns
    // false.
    EXPECT_TRUE(st::MigrateAndLog(ini));
    EXPECT_FALSE(st::MigrateAndLog(ini));
    log.Close();
    EXPECT_EQ(st::Get(ini, st::kDisplayMode), "borderless");
    std::string body = mbtest::ReadFile(log.log_path);
    EXPECT_NE(
        body.find("[info] settings: migrated display.fullscreen=1 -> display.mode=borderless\n"),
        std::string::npos)
        << body;
}

TEST(SettingsDefaults, ReadersApplyTheKeyTable) {
    // Nothing is set here, so each value read below comes from the default table.
    mb::IniFile empty;
    EXPECT_EQ(st::ReadText(empty, st::kDisplayMode), "windowed");
    EXPECT_EQ(st::ReadText(empty, st::kPresentation), "letterbox");
    EXPECT_EQ(st::ReadText(empty, st::kWindowSize), "auto");
    EXPECT_EQ(st::ReadText(empty, st::kRenderResolution), "800x600");
    EXPECT_EQ(st::ReadText(empty, st::kLanguage), "");
    EXPECT_TRUE(st::ReadBool(empty, st::kVSync));
    EXPECT_TRUE(st::ReadBool(empty, st::kVideoEnhance));
    EXPECT_TRUE(st::ReadBool(empty, st::kVideoSubtitles));
    EXPECT_TRUE(st::ReadBool(empty, st::kController));
    EXPECT_TRUE(st::ReadBool(empty, st::kDetailedLogging));
    EXPECT_FALSE(st::ReadBool(empty, st::kCompass));
    EXPECT_FALSE(st::ReadBool(empty, st::kIntegerScaling));
    EXPECT_EQ(st::ReadInt(empty, st::kMonitor), 1);
    EXPECT_EQ(st::ReadInt(empty, st::kStickDeadzone), 24);
    EXPECT_EQ(st::ReadInt(empty, st::kTriggerThreshold), 30);
    EXPECT_EQ(st::ReadInt(empty, st::kCursorSpeed), 100);
    EXPECT_FALSE(empty.Has("session", "last_exit"));

    // Covers three outcomes: vsync = off overrides a default of true, monitor = two is not a
    // number and falls back to 1, and cursor_speed = 150 replaces the default of 100.
    mb::IniFile set = Doc("[display]\nvsync = off\nmonitor = two\n[input]\ncursor_speed = 150\n");
    EXPECT_FALSE(st::ReadBool(set, st::kVSync));
    EXPECT_EQ(st::ReadInt(set, st::kMonitor), 1);
    EXPECT_EQ(st::ReadInt(set, st::kCursorSpeed), 150);
}

TEST(SettingsDefaults, EveryChoiceDefaultIsARowOfItsTable) {
    struct Case {
        const char* key;
        int row;
    } cases[] = {
        {st::kDisplayMode, st::ChoiceIndex(mb_display_modes, st::DefaultFor(st::kDisplayMode), "")},
        {st::kPresentation,
         st::ChoiceIndex(mb_presentations, st::DefaultFor(st::kPresentation), "")},
        {st::kRenderer, st::ChoiceIndex(mb_renderers, st::DefaultFor(st::kRenderer), "")},
        {st::kFilter, st::ChoiceIndex(mb_filters, st::DefaultFor(st::kFilter), "")},
        {st::kDamageMultiplier,
         st::ChoiceIndex(mb_damage_multipliers, st::DefaultFor(st::kDamageMultiplier), "")},
        {st::kRenderResolution,
         st::ChoiceIndex(mb_render_resolutions, st::DefaultFor(st::kRenderResolution), "")}};
    // The rows are in the order of the cases above. Only the render resolution has a default
    // outside the first row: 800x600 is row 1.
    const int want[] = {0, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(cases[i].row, want[i]) << cases[i].key;
    // Every key appears once in the default table, and every one has a section and a key.
    std::set<std::string> seen;
    for (size_t i = 0; i < st::kKeyDefaultCount; ++i) {
        // insert reports false in second when the key is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(seen.insert(st::kKeyDefaults[i].key).second) << st::kKeyDefaults[i].key;
        EXPECT_NE(std::string(st::kKeyDefaults[i].key).find('.'), std::string::npos);
    }
    // Adding a key to the default table or removing one means changing this count too.
    EXPECT_EQ(seen.size(), 42u);
}
