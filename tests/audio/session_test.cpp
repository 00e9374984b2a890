// The audio host's life in a session: started headless with a capture, music and speech
// started on it, and everything shut down in order with its summaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/midi_output.h"
#include "audio/settings.h"
#include "audio/speech_player.h"
#include "audio/synth.h"
#include "voices_writer.h"

namespace {

namespace fs = std::filesystem;
// Both log callbacks are plain functions without a context, so they share this global list. That
// also puts their lines in one sequence, which the order checks rely on.
std::vector<std::string> g_log;
// The length argument is not used; the line is read up to its terminating zero.
void sink(const char* line, i32) {
    g_log.emplace_back(line);
}
void session(const char* level, const char* text) {
    g_log.push_back(std::string(level) + " " + text);
}
// Gives the index of the first line containing part, or npos, which is larger than any index. The
// test therefore rules out npos before it compares positions.
size_t find(const std::string& part) {
    for (size_t i = 0; i < g_log.size(); ++i)
        if (g_log[i].find(part) != std::string::npos) return i;
    return std::string::npos;
}

TEST(AudioSession, HeadlessSessionCapturesMusicAndShutsDownInOrder) {
    // The process id in the name keeps test runs at the same time apart.
    const fs::path dir =
        fs::temp_directory_path() / ("mb_audio_session_" + std::to_string(getpid()));
    fs::create_directories(dir / "DATA");
    audio_test::write_file((dir / "DATA" / "VOICES").string(),
                           audio_test::voices_image({{"0-1-1", audio_test::pcm(4410, 1)}}));
    const std::string wav = (dir / "capture.wav").string();
    g_log.clear();
    audio_set_logger(sink);
    ASSERT_EQ(mb_audio_start(1, wav.c_str()), 0);
    setenv("MIREBROOK_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
    StartMusic(true, "", session);
    unsetenv("MIREBROOK_SOUNDFONT");
    StartSpeech(dir.string(), session);
    mb_audio_settings_t settings;
    mb_audio_configure(mb_audio_default_settings(&settings));
    // The gain comes from the default settings and is set before the note is sent.
    mb_midi_set_volume(mb_audio_gain(0));
    ASSERT_EQ(mb_synth_active(), 1);
    EXPECT_EQ(mb_speech_entry_count(), 1);
    const u8 note[] = {0xC0, 0x00, 0x90, 0x45, 0x7F};
    mb_midi_send(note, sizeof note);
    // The session renders on its own while the test sleeps, so this wait gives the note time to
    // reach the capture.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    mb_audio_shutdown();

    const size_t music = find("music: synthesized");
    const size_t speech = find("speech: summary: 0 speeches started");
    const size_t audio = find("audio: summary:");
    ASSERT_NE(music, std::string::npos);
    ASSERT_NE(speech, std::string::npos);
    ASSERT_NE(audio, std::string::npos);
    EXPECT_LT(music, speech);
    EXPECT_LT(speech, audio);
    EXPECT_EQ(mb_synth_active(), 0);
    EXPECT_EQ(mb_speech_active(), 0);

    std::ifstream in(wav, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    // Must hold before 44 is subtracted, since the unsigned size would wrap round on a shorter
    // file.
    ASSERT_GT(bytes.size(), 44u);
    // The samples follow a 44-byte WAV header and take 2 bytes each.
    std::vector<i16> s((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    double energy = 0;
    for (i16 v : s) energy += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 50.0);  // the note is heard
    fs::remove_all(dir);
}

}  // namespace
