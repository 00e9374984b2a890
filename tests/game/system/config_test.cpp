/*
 * Feeds words to the CONFIG parser, singly or through a whole file, and compares the resulting
 * option globals with expected values. The globals keep their values from word to word, so the
 * order of words matters, and config_read is called first to set the start values. Options are
 * copied into one snapshot so that a check can look at untouched settings too. The last test
 * covers the tick rate, whose suspend and restore calls share one saved pacing state.
 */
#include "game/system/config.h"

#include <gtest/gtest.h>

#include "game/system/heap_trace.h"
#include "game/system/tick_rate.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;

struct Config : SystemTest {};

// The snapshot is filled by position in options(), so the order of the fields here must match the
// order of the globals there.
struct Options {
    u16 captions, music_on, sfx_on, speech_on, music_vol, sfx_vol, brightness, mouse_sen,
        mouse_option;
    u32 svga, speed, mask;
    u8 debug;
};

Options options() {
    return {sys::cfg_captions,   sys::cfg_music_on,          sys::cfg_sfx_on,
            sys::cfg_speech_on,  sys::cfg_music_volume,      sys::cfg_sfx_volume,
            sys::cfg_brightness, sys::cfg_mouse_sensitivity, sys::cfg_mouse_option,
            sys::cfg_video_svga, sys::cfg_video_speed,       sys::cfg_present_mask,
            sys::debug_level};
}

// Nothing is reset between words, so a later word acts on what earlier ones left behind.
void parse(std::initializer_list<const char*> words) {
    for (const char* w : words) sys::config_parse_line(gstr(text(w)));
}

TEST_F(Config, WordsMatchTheirKeys) {
    struct Case {
        const char* what;
        std::vector<const char*> words;
        std::function<void(const Options&)> check;
    };
    // Case is ignored, but keys differ in how much must match: SFX_DISABLED and MUSIC_DISABLED
    // need the whole word, while SPEECH_DISABLE, CAPTION_ON_ and the VIDEO values accept extra
    // characters after them. A mouse option letter gives its place in the alphabet, so c gives 3.
    // With no letter the result is 192, which is what 0 - 'A' + 1 = -64 comes to in a byte.
    const Case cases[] = {
        {"SFX_DISABLEDX does nothing; SFX_DISABLED turns effects off",
         {"SFX_DISABLEDX"},
         [](const Options& o) { EXPECT_EQ(o.sfx_on, 1); }},
        {"sfx_disabled", {"sfx_disabled"}, [](const Options& o) { EXPECT_EQ(o.sfx_on, 0); }},
        {"SPEECH_DISABLE turns speech off",
         {"SPEECH_DISABLE"},
         [](const Options& o) { EXPECT_EQ(o.speech_on, 0); }},
        {"SPEECH_DISABLEDX turns speech off",
         {"SPEECH_DISABLEDX"},
         [](const Options& o) { EXPECT_EQ(o.speech_on, 0); }},
        {"MUSIC_DISABLEDX does nothing",
         {"MUSIC_DISABLEDX"},
         [](const Options& o) { EXPECT_EQ(o.music_on, 1); }},
        {"MUSIC_DISABLED",
         {"#SFX_DISABLED", "music_disabled"},
         [](const Options& o) {
             EXPECT_EQ(o.music_on, 0);
             // The leading # turns the first word into a comment, so effects stay on.
             EXPECT_EQ(o.sfx_on, 1);
         }},
        {"MOUSE_OPTION= alone gives 192",
         {"MOUSE_OPTION="},
         [](const Options& o) { EXPECT_EQ(o.mouse_option, 192); }},
        {"mouse_option=c gives 3",
         {"mouse_option=c"},
         [](const Options& o) { EXPECT_EQ(o.mouse_option, 3); }},
        {"MUSIC_VOL=4 then MUSIC_VOL=12 keeps 4",
         {"MUSIC_VOL=4", "MUSIC_VOL=12"},
         [](const Options& o) {
             // 12 is out of range and leaves the earlier 4 alone; the next case shows that a
             // rejected value does not block a good one after it.
             EXPECT_EQ(o.music_vol, 4);
             EXPECT_EQ(o.mask, sys::kPresentMusicVolume);
         }},
        {"MUSIC_VOL=12 then MUSIC_VOL=4 sets 4",
         {"MUSIC_VOL=12", "MUSIC_VOL=4"},
         [](const Options& o) { EXPECT_EQ(o.music_vol, 4); }},
        {"MUSIC_VOL= sets 0 and its bit",
         {"MUSIC_VOL="},
         [](const Options& o) {
             // A missing number reads as 0 and still counts as given, unlike an option that never
             // appears.
             EXPECT_EQ(o.music_vol, 0);
             EXPECT_EQ(o.mask, sys::kPresentMusicVolume);
         }},
        {"every number option",
         {"sfx_vol=9", "brightness=3", "mouse_sen=5", "SFX_VOL=-1"},
         [](const Options& o) {
             // SFX_VOL=-1 comes last and is rejected, so the 9 stays.
             EXPECT_EQ(o.sfx_vol, 9);
             EXPECT_EQ(o.brightness, 3);
             EXPECT_EQ(o.mouse_sen, 5);
             EXPECT_EQ(o.mask, sys::kPresentSfxVolume | sys::kPresentBrightness |
                                   sys::kPresentMouseSensitivity);
         }},
        {"commented words set nothing",
         {"#SFX_VOL=3", "#MUSIC_VOL=2", "#VIDEO=SVGA"},
         [](const Options& o) { EXPECT_EQ(o.mask, 0u); }},
        {"CAPTION_ON_X on, CAPTION_ON nothing",
         {"CAPTION_ON_X", "CAPTION_ON"},
         [](const Options& o) { EXPECT_EQ(o.captions, 1); }},
        {"the later caption word wins",
         {"CAPTION_ON_", "CAPTION_OFF"},
         [](const Options& o) { EXPECT_EQ(o.captions, 0); }},
        {"VIDEO=VGA2 counts as VGA",
         {"VIDEO=SVGAX", "VIDEO=VGA2"},
         [](const Options& o) {
             // The later word wins, and both words set the same single bit.
             EXPECT_EQ(o.svga, 0u);
             EXPECT_EQ(o.mask, sys::kPresentVideoMode);
         }},
        {"VIDEO=SVGAX counts as SVGA",
         {"video=svgax"},
         [](const Options& o) { EXPECT_EQ(o.svga, 1u); }},
        {"speeds",
         {"VIDSPEED=MEDIUMX", "vidspeed=fast"},
         [](const Options& o) {
             EXPECT_EQ(o.speed, 2u);
             EXPECT_EQ(o.mask, sys::kPresentVideoSpeed);
         }},
        {"TOVAK=2 opens no log",
         {"TOVAK=2"},
         [](const Options& o) {
             // Level 2 sets the debug level without a log, whereas TOVAK=1 in the next test opens
             // one.
             EXPECT_EQ(o.debug, 2);
             EXPECT_EQ(sys::debug_log, 0u);
         }},
    };
    // The file must exist, because config_read ends the program without it. Its one CD line leaves
    // every checked option at its start value.
    write_text(hd("CONFIG"), "CD=D:\\\r\n");
    for (const Case& c : cases) {
        run([&] {
            sys::config_read();  // the file sets the start values (an empty one)
            for (const char* w : c.words) parse({w});
            c.check(options());
        });
    }
}

TEST_F(Config, ReadsEveryWordOfTheFileAndTheDebugLog) {
    // One line holds two words, so words are split at blanks as well as at line ends. The
    // 301-character word sits just before TOVAK=1 to show that reading picks up again at the next
    // word.
    write_text(
        hd("CONFIG"),
        "CD=D:\\\r\nreverse=0\r\nfull=1\r\nsound=E016 music=A009\r\nvideo=svga\r\n"
        "input=keyboard\r\nvidspeed=fast\r\n#caption_on_\r\nsfx_vol=7\r\nmusic_vol=9\r\n"
        "brightness=0\r\nmouse_sen=5\r\nMOUSE_OPTION=B\r\n#MUSIC_DISABLED\r\nSFX_DISABLED\r\n" +
            std::string(300, 'Z') + "X\r\nTOVAK=1\r\n");
    run([] {
        sys::config_read();
        const Options o = options();
        EXPECT_EQ(o.captions, 0);
        EXPECT_EQ(o.music_on, 1);
        EXPECT_EQ(o.sfx_on, 0);
        EXPECT_EQ(o.speech_on, 1);
        EXPECT_EQ(o.sfx_vol, 7);
        EXPECT_EQ(o.music_vol, 9);
        EXPECT_EQ(o.mouse_option, 2);
        EXPECT_EQ(o.svga, 1u);
        EXPECT_EQ(o.speed, 2u);
        // Six bits, as many as the options seen setting one above: video mode, video speed, both
        // volumes, brightness and mouse sensitivity.
        EXPECT_EQ(o.mask, 0x4u | 0x8 | 0x10 | 0x20 | 0x80 | 0x100);
        EXPECT_EQ(o.debug, 1) << "a word longer than the buffer does not hide the next one";
        EXPECT_NE(sys::debug_log, 0u);
    });
    // The host file system may be case-sensitive, so either spelling is accepted.
    EXPECT_TRUE(std::filesystem::exists(hd("tovak.log")) ||
                std::filesystem::exists(hd("TOVAK.LOG")));

    std::filesystem::remove(hd("CONFIG"));
    neighbours().keys = {'x'};
    EXPECT_EQ(run([] { sys::config_read(); }), 1);
    EXPECT_TRUE(box_shows("ERROR:  Cannot find CONFIG file.  Please run SETUP."));
}

TEST_F(Config, TickRatePacesSuspendsAndRestores) {
    run([] {
        sys::tick_pacing = -1;
        sys::tick_pacing_saved = -1;
        sys::tick_rate_set(12);
        // The period is 1000000 / 12 = 83333 microseconds, with the fraction dropped.
        EXPECT_EQ(sys::tick_period_us, 83333);
        EXPECT_EQ(sys::tick_pacing, 0);
        EXPECT_EQ(sys::tick_pacing_saved, -1);
        // A rate of 0 suspends pacing and remembers the current state; -1 brings that state back,
        // here 0.
        sys::tick_rate_set(0);
        sys::tick_rate_set(-1);
        EXPECT_EQ(sys::tick_pacing, 0);
        // Only one state is remembered: the second 0 overwrites the saved 0 with the suspended -1,
        // so the restore leaves pacing off.
        sys::tick_rate_set(0);
        sys::tick_rate_set(0);
        sys::tick_rate_set(-1);
        EXPECT_EQ(sys::tick_pacing, -1);
        sys::tick_rate_set(7);
        EXPECT_EQ(sys::tick_period_us, 142857);
        // right after start-up a restore turns the pacing off
        sys::tick_pacing = -1;
        sys::tick_pacing_saved = -1;
        sys::tick_rate_set(12);
        sys::tick_rate_set(-1);
        EXPECT_EQ(sys::tick_pacing, -1);
        EXPECT_EQ(sys::party_lead_attack_rating(-1), 17);
    });
    const auto& t = neighbours().timers;
    // Rates 12, 7 and 12 each start a timer; the suspend and restore calls start none.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], (std::vector<u32>{2, 83333, 0}));
    EXPECT_EQ(t[1], (std::vector<u32>{2, 142857, 0}));
    ASSERT_EQ(neighbours().attack_ratings.size(), 1u);
    EXPECT_EQ(neighbours().attack_ratings[0], (std::vector<u32>{0, 0xFFFFFFFF, 1}));
}

}  // namespace
