#include "audio/settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/midi_output.h"
#include "guest_fixture.h"
#include "runtime/cpu_state.h"

namespace {

std::vector<i32> g_sent;
// Channel 0 carries controller 7 at full value, so each gain change comes back as its level.
void midi_sink(const u8* b, i32 n, void*) {
    if (n == 3 && b[0] == 0xB0 && b[1] == 7) g_sent.push_back(b[2]);
}

struct SettingsFixture : ::testing::Test {
    void SetUp() override {
        mb_audio_settings_t s;
        mb_audio_configure(mb_audio_default_settings(&s));
    }
};

TEST_F(SettingsFixture, GroupGains) {
    for (i32 g : {0, 1, 2, 7}) EXPECT_EQ(mb_audio_gain(g), 127);
    mb_audio_settings_t s{0, 150, 50, -5, 100};
    mb_audio_configure(&s);
    EXPECT_EQ(mb_audio_gain(0), 63);
    EXPECT_EQ(mb_audio_gain(1), 0);
    EXPECT_EQ(mb_audio_gain(7), 127);  // voices, master stored as 100
    s.muted = 1;
    mb_audio_configure(&s);
    for (i32 g : {0, 1, 2}) EXPECT_EQ(mb_audio_gain(g), 0);
}

TEST(SettingsOptions, MappingTable) {
    const struct {
        i32 option, midi, percent, word, mouse, rem;
    } rows[] = {{0, 0, 0, 3283, 50, 0},       {1, 14, 11, 6559, 55, 100},
                {4, 56, 44, 16387, 83, 40},   {5, 70, 55, 19663, 100, 0},
                {8, 112, 88, 29491, 142, 60}, {9, 127, 100, 32767, 200, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(mb_music_midi_volume(r.option), r.midi);
        EXPECT_EQ(mb_effect_percent(r.option), r.percent);
        EXPECT_EQ(mb_speech_volume_word(r.option), r.word);
        EXPECT_EQ(mb_mouse_percent(r.option).percent, r.mouse);
        EXPECT_EQ(mb_mouse_percent(r.option).remainder, r.rem);
    }
    EXPECT_EQ(mb_mouse_percent(-3).percent, 50);
    EXPECT_EQ(mb_mouse_percent(12).percent, 200);
}

TEST(SettingsMusic, TargetAndRamp) {
    const struct {
        i32 volume, game_option, option, target;
    } targets[] = {
        {127, 9, 9, 127}, {64, 9, 4, 28}, {64, 0, 4, 56}, {100, 3, 9, 127}, {200, 9, 9, 127}};
    for (const auto& t : targets)
        EXPECT_EQ(mb_music_target(t.volume, t.game_option, t.option), t.target);
    const struct {
        i32 current, target, step, result;
    } ramps[] = {{127, 28, 8, 119}, {20, 28, 8, 28}, {10, 30, 8, 18}, {10, 30, 0, 11}};
    for (const auto& r : ramps) EXPECT_EQ(mb_music_ramp(r.current, r.target, r.step), r.result);
}

TEST(SettingsOptions, ChangedFlagIsTakenOnce) {
    static int runs;
    runs = 0;
    mb_option_adjusted([] { ++runs; });
    mb_option_adjusted([] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(mb_options_take_changed(), 1);
    EXPECT_EQ(mb_options_take_changed(), 0);
}

struct MusicSync : audio_test::GuestFixture {};

TEST_F(MusicSync, OptionChangeRampsByEightPerTick) {
    mb_audio_settings_t s;
    mb_audio_configure(mb_audio_default_settings(&s));
    mb_midi_set_recorder(midi_sink, nullptr);
    const u8 cc[3] = {0xB0, 7, 127};
    mb_midi_send(cc, 3);
    wr16(kMusicOptionWord, 9);
    sync_music_volume(1);  // level 127
    g_sent.clear();
    wr16(kMusicOptionWord, 4);
    for (int i = 0; i < 12; ++i) mb_sos_audio_tick();
    const std::vector<i32> want = {119, 111, 103, 95, 87, 79, 71, 63, 56};
    EXPECT_EQ(g_sent, want);
    mb_midi_set_recorder(nullptr, nullptr);
    mb_midi_set_volume(127);
}

}  // namespace
