#include "audio/speech_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/channels.h"
#include "audio/frontend.h"
#include "voices_writer.h"

namespace {

using audio_test::pcm;
using audio_test::voices_image;
using audio_test::VoicesLine;
namespace fs = std::filesystem;

struct SpeechFixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("mb_speech_" + std::to_string(getpid()));
    void SetUp() override {
        fs::create_directories(dir / "Data");
        audio_init(1);
        ASSERT_EQ(mb_speech_start(), 1);
    }
    void TearDown() override {
        mb_speech_stop_engine();
        audio_shutdown();
        fs::remove_all(dir);
    }
    std::string write(const std::vector<u8>& image, const char* name = "Data/Voices") {
        const std::string p = (dir / name).string();
        audio_test::write_file(p, image);
        return p;
    }
    void render(i32 frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        for (i32 done = 0; done < frames; done += 1024)
            mb_speech_render(out.data(), std::min(1024, frames - done));
    }
};

TEST_F(SpeechFixture, HeaderChecks) {
    const std::vector<VoicesLine> one = {{"LINE0001", pcm(100, 1)}};
    EXPECT_EQ(mb_speech_open_voices(write(voices_image(one, 0, 0x8004)).c_str()), 0);
    EXPECT_EQ(mb_speech_open_voices(write(voices_image(one, 4097)).c_str()), 0);
    EXPECT_EQ(mb_speech_open_voices("/nonexistent/VOICES"), 0);
    EXPECT_EQ(mb_speech_entry_count(), 0);
    EXPECT_EQ(mb_speech_open_voices(write(voices_image(one)).c_str()), 1);
    EXPECT_EQ(mb_speech_entry_count(), 1);
    EXPECT_STREQ(mb_speech_entry_name(0), "LINE0001");
    EXPECT_STREQ(mb_speech_entry_name(1), "");
}

TEST_F(SpeechFixture, EntriesWithoutAudio) {
    std::vector<VoicesLine> lines = {{"GOOD", pcm(200, 1), 3}, {"TOOLONG", pcm(50, 2), 2, 5000}};
    ASSERT_EQ(mb_speech_open_voices(write(voices_image(lines)).c_str()), 1);
    EXPECT_EQ(mb_speech_entry_bytes(0), 200u);
    EXPECT_EQ(mb_speech_entry_pages(0), 3u);
    EXPECT_EQ(mb_speech_entry_bytes(1), 5000u);  // reported, but it has no audio
    EXPECT_EQ(mb_speech_entry_pages(1), 2u);
    u8 buf[16];
    EXPECT_EQ(mb_speech_read_entry(1, 0, buf, 16), 0u);
    EXPECT_EQ(mb_speech_read_entry(0, 190, buf, 16), 10u);
    EXPECT_EQ(mb_speech_read_entry(0, 200, buf, 16), 0u);
}

TEST_F(SpeechFixture, IdentificationByLengthAndBytes) {
    std::vector<VoicesLine> lines = {{"A", pcm(400, 1)}, {"B", pcm(400, 2)}, {"C", pcm(300, 3)}};
    ASSERT_EQ(mb_speech_open_voices(write(voices_image(lines)).c_str()), 1);
    std::vector<u8> stream = lines[1].pcm;
    EXPECT_EQ(mb_speech_identify_stream(400, stream.data(), 400, nullptr, nullptr), 1);
    stream[5] = static_cast<u8>(stream[5] + 1);  // within the tolerance of 1
    EXPECT_EQ(mb_speech_identify_stream(400, stream.data(), 400, nullptr, nullptr), 1);
    stream[5] = static_cast<u8>(stream[5] + 1);  // 2 off: no longer that line
    EXPECT_EQ(mb_speech_identify_stream(400, stream.data(), 400, nullptr, nullptr), -1);
    EXPECT_EQ(mb_speech_identify_stream(300, lines[2].pcm.data(), 0, nullptr, nullptr), 2);
    // The game's translation tables apply to the file's bytes before comparing.
    std::vector<u8> even(256), odd(256);
    for (int i = 0; i < 256; ++i) {
        even[i] = static_cast<u8>(255 - i);
        odd[i] = static_cast<u8>(i / 2);
    }
    std::vector<u8> translated = lines[0].pcm;
    for (size_t i = 0; i < translated.size(); ++i)
        translated[i] = (i & 1) ? odd[translated[i]] : even[translated[i]];
    EXPECT_EQ(mb_speech_identify_stream(400, translated.data(), 400, even.data(), odd.data()), 0);
    EXPECT_EQ(mb_speech_identify_stream(400, lines[0].pcm.data(), 400, even.data(), odd.data()),
              -1);
}

TEST_F(SpeechFixture, PlaySeekEndAndAccounting) {
    std::vector<VoicesLine> lines = {{"A", pcm(44100, 1)}, {"B", pcm(4410, 2)}};
    ASSERT_EQ(mb_speech_open_voices(write(voices_image(lines)).c_str()), 1);
    ASSERT_EQ(mb_speech_play_entry(0, 22050, nullptr, nullptr, 1.0f), 1);
    EXPECT_EQ(mb_speech_current(), 0);
    EXPECT_EQ(mb_speech_frames(), 22050);
    render(4800);  // 0.1 s
    EXPECT_NEAR(static_cast<double>(mb_speech_position()), 2205.0, 2.0);
    EXPECT_EQ(mb_speech_seek(22050), 0);
    EXPECT_EQ(mb_speech_seek(-1), 0);
    EXPECT_EQ(mb_speech_seek(11025), 1);
    EXPECT_EQ(mb_speech_position(), 11025);
    // A second line interrupts the first with what it had consumed.
    ASSERT_EQ(mb_speech_play_entry(1, 22050, nullptr, nullptr, 1.0f), 1);
    SpeechStats st;
    mb_speech_get_stats(&st);
    EXPECT_EQ(st.interrupted, 1u);
    EXPECT_EQ(st.frames_played, 11025u);
    // Completed credits every frame even when the track stopped early.
    render(960);
    mb_speech_end(0);
    mb_speech_get_stats(&st);
    EXPECT_EQ(st.completed, 1u);
    EXPECT_EQ(st.frames_played, 11025u + 2205u);
    EXPECT_EQ(mb_speech_current(), -1);
    EXPECT_EQ(st.frames_expected, 22050u + 2205u);
}

TEST_F(SpeechFixture, PollAccountsALineThatEndedByItself) {
    std::vector<VoicesLine> lines = {{"SHORT", pcm(882, 1)}};  // 20 ms
    ASSERT_EQ(mb_speech_open_voices(write(voices_image(lines)).c_str()), 1);
    ASSERT_EQ(mb_speech_play_entry(0, 22050, nullptr, nullptr, 1.0f), 1);
    EXPECT_EQ(mb_speech_playing(), 1);
    render(2048);
    EXPECT_EQ(mb_speech_playing(), 0);
    mb_speech_poll();
    EXPECT_EQ(mb_speech_current(), -1);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->completed, 1u);
}

TEST_F(SpeechFixture, TrackIsAudibleInTheHostMix) {
    std::vector<VoicesLine> lines = {{"LOUD", std::vector<u8>(22050, 255)}};
    ASSERT_EQ(mb_speech_open_voices(write(voices_image(lines)).c_str()), 1);
    ASSERT_EQ(mb_speech_play_entry(0, 22050, nullptr, nullptr, 0.5f), 1);
    std::vector<i16> out(2 * 2048);
    audio_render(out.data(), 2048);
    EXPECT_NEAR(out[2 * 1500], 0.5 * 127 / 128 * 32767, 300);
}

TEST_F(SpeechFixture, WaitAndWake) {
    const i32 seen = mb_speech_mix_count();
    EXPECT_EQ(mb_speech_wait_mix(seen, 0), 0);
    mb_speech_wake();  // posted while nobody waits: ends the next wait at once
    EXPECT_EQ(mb_speech_wait_mix(seen, 1000), 1);
    render(64);
    mb_speech_wake();
    EXPECT_EQ(mb_speech_wait_mix(seen, 1000), 1);  // the mix moved: the wake stays posted
    EXPECT_EQ(mb_speech_wait_mix(mb_speech_mix_count(), 1000), 1);
}

TEST_F(SpeechFixture, StartSpeechSearchesFolders) {
    static std::vector<std::string> lines;
    lines.clear();
    auto log = [](const char* level, const char* text) {
        lines.push_back(std::string(level) + " " + text);
    };
    mb_speech_stop_engine();
    StartSpeech(dir.string(), log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "warn speech: no VOICES file found, the game's own stream is used");
    mb_speech_stop_engine();
    lines.clear();
    write(voices_image({{"A", pcm(10, 1)}}), "Data/Voices");
    StartSpeech(dir.string(), log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("plays the speeches of"), std::string::npos) << lines[0];
    EXPECT_EQ(mb_speech_entry_count(), 1);
}

}  // namespace
