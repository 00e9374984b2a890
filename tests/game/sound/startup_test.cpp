#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct DigitalStartup : SoundTest {};

TEST_F(DigitalStartup, SpeechLevelsAreStoredSignExtended) {
    run([] {
        const struct {
            i16 left, right;
            u32 left_word, right_word;
        } cases[] = {{0x7FFF, 3283, 0x7FFF, 3283}, {-2, -32768, 0xFFFFFFFE, 0xFFFF8000}, {0, 7, 0, 7}};
        for (const auto& c : cases) {
            speech_set_levels(c.left, c.right);
            EXPECT_EQ(rd32(0x6385F0), c.left_word);
            EXPECT_EQ(rd32(0x6385F4), c.right_word);
        }
    });
}

TEST_F(DigitalStartup, OverlapCountsUnitsOf441Bytes) {
    run([] {
        for (const auto& [units, bytes] : {std::pair<i16, u32>{148, 65268}, {1, 441}, {0, 0}}) {
            speech_set_overlap(units);
            EXPECT_EQ(speech_overlap, bytes);
        }
    });
}

TEST_F(DigitalStartup, StartsOnceWithFullLevelsAndTheLineFlagCleared) {
    run([] {
        digital_audio_shutdown();
        EXPECT_EQ(digital_audio_started, 0u);
        speech_set_levels(5, 6);
        speech_line_flag = 1;
        speech_overlap = 99;
        EXPECT_EQ(digital_audio_startup(0, 0, 0), 0);
        EXPECT_EQ(digital_audio_started, 1u);
        EXPECT_EQ(speech_level_left, 0x7FFF);
        EXPECT_EQ(speech_level_right, 0x7FFF);
        EXPECT_EQ(speech_line_flag, 0u);
        EXPECT_EQ(speech_overlap, 0u);
        // a second start-up answers 1 and changes nothing
        speech_set_levels(5, 6);
        speech_line_flag = 1;
        EXPECT_EQ(digital_audio_startup(0, 0, 0), 1);
        EXPECT_EQ(speech_level_left, 5);
        EXPECT_EQ(speech_line_flag, 1u);
        digital_audio_shutdown();
        EXPECT_EQ(digital_audio_started, 0u);
        speech_line_flag = 0;
    });
}

}  // namespace
