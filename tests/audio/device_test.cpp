/*
 * Tests the audio output side: choosing a driver, converting samples, running without a device,
 * capturing a WAV file with no real output, and routing log lines. Log text is collected in global
 * vectors through plain callbacks and then searched. The capture test plays a known tone through
 * the whole path, reads the file back and checks its header, length, continuity and pitch.
 * Playback runs in the background there, so the tests poll with a deadline instead of expecting
 * exact timing.
 */
#include "audio/device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/channels.h"
#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/wav_capture.h"
#include "test_clock.h"

namespace {

std::vector<std::string> g_lines;
void collect(const char* line, i32) {
    g_lines.emplace_back(line);
}

bool logged(const std::string& part) {
    for (const auto& l : g_lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Polls every 2 ms until the condition holds, or returns false once the deadline has passed. The
// condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout.
template <typename Pred>
bool wait_for(Pred pred, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

u32 le32(const std::vector<u8>& b, size_t at) {
    // The top byte is widened to unsigned first, because as an int a value of 128 or more would be
    // shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

TEST(AudioDriver, Choice) {
    // A driver named in the environment wins even in headless mode. An empty name counts as none,
    // so headless then picks the dummy driver.
    const struct {
        int wanted;
        const char* env;
        bool headless;
        const char* driver;
        int reason;
    } cases[] = {{1, "pulse", true, nullptr, 2},
                 {1, "", true, "dummy", 3},
                 {1, nullptr, false, nullptr, 1},
                 {0, nullptr, false, "wasapi", 0}};
    for (const auto& c : cases) {
        const AudioDriverChoice r = audio_choose_driver(c.wanted, c.env, c.headless);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_STREQ(r.driver, c.driver);
    }
    for (const char* yes : {"1", "true", "TRUE", "True"})
        EXPECT_TRUE(audio_headless_requested(yes));
    for (const char* no : {"", "yes", "on", "2", "true1", "truex"})
        EXPECT_FALSE(audio_headless_requested(no)) << no;
    EXPECT_FALSE(audio_headless_requested(nullptr));
    // Looser than the headless switch: even "no" and "false" turn statistics on.
    for (const char* on : {"1", "yes", "no", "false"}) EXPECT_TRUE(audio_stats_requested(on)) << on;
    for (const char* off : {"0", "00", ""}) EXPECT_FALSE(audio_stats_requested(off)) << off;
    EXPECT_FALSE(audio_stats_requested(nullptr));
    char line[128];
    audio_backend_line(line, sizeof line, 48000, "");
    EXPECT_STREQ(line, "Audio: SDL2 backend initialized, 48000 Hz, stereo, driver unknown");
}

TEST(AudioWav, SampleConversion) {
    // Unlike the render conversion this one truncates, so 0.5 becomes 16383 rather than 16384.
    // -1.001 scales past -32768 and is clamped.
    const struct {
        float in;
        i16 out;
    } cases[] = {{1.0f, 32767},     {1.5f, 32767}, {-1.0f, -32767},
                 {-1.001f, -32768}, {0.5f, 16383}, {-0.5f, -16383}};
    for (const auto& c : cases) EXPECT_EQ(wav_sample(c.in), c.out) << c.in;
}

TEST(AudioFrontEnd, WithoutDevice) {
    g_lines.clear();
    audio_set_logger(collect);
    EXPECT_EQ(audio_init(1), 0);
    EXPECT_EQ(audio_init(0), 0);  // already started: nothing more opens
    EXPECT_EQ(audio_capture_wav("/tmp/never.wav"), 0);
    EXPECT_EQ(audio_underruns(), 0u);
    AudioDeviceStats s;
    sdl_audio_stats(&s);
    EXPECT_EQ(s.wakeups, 0u);
    EXPECT_EQ(s.queued_minimum, 0u);
    EXPECT_EQ(sdl_audio_device_queued_frames(), 0u);
    // With no device the plain mixer still runs in real time: a 10 ms sound ends by itself.
    std::vector<u8> pcm(480, 255);
    const i32 id = audio_play_ch(pcm.data(), 480, 8, 0, 1, 48000, 127, 64, 0);
    ASSERT_NE(id, 0);
    EXPECT_EQ(audio_playing(id), 1);  // the clock has not moved
    // The test moves the clock by hand, so the check above cannot fail on a slow machine.
    audio_test::advance_plain_clock(20000000);
    EXPECT_TRUE(wait_for([&] { return audio_playing(id) == 0; }));
    audio_shutdown();
    EXPECT_TRUE(logged("audio: summary: none, 48000 Hz"));
    // Shutdown also detaches the logger, so a later line must not reach the collector.
    const size_t n = g_lines.size();
    host_log("audio", "after shutdown");
    EXPECT_EQ(g_lines.size(), n);
}

TEST(AudioFrontEnd, HeadlessCaptureOfATone) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("mb_audio_capture_" + std::to_string(getpid()) + ".wav"))
                                 .string();
    g_lines.clear();
    audio_set_logger(collect);
    EXPECT_EQ(audio_init_headless(path.c_str()), 0);
    EXPECT_EQ(audio_live(), 0);
    EXPECT_TRUE(logged("SDL2 pacer active (policy 1)")) << (g_lines.empty() ? "" : g_lines[0]);
    EXPECT_EQ(audio_capture_wav(path.c_str()), 0);  // already capturing
    {
        const auto head = read_file(path);
        ASSERT_GE(head.size(), 44u);
        // A fresh capture already has a complete header for zero data bytes, so its RIFF size is
        // 36. Shutdown fills in the real sizes, which is why the later check expects data + 36.
        EXPECT_EQ(le32(head, 4), 36u);
        EXPECT_EQ(le32(head, 40), 0u);
    }
    // 0.1 s of a 1 kHz stereo tone at half scale, started after some silence.
    std::vector<i16> tone(2 * 4800);
    // One cycle is 48 frames, so 4800 frames hold 100 cycles.
    for (int i = 0; i < 4800; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<i16>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const i32 id = audio_play_ch(tone.data(), tone.size() * 2, 16, 0, 2, 48000, 127, 64, 0);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(wait_for([&] { return audio_playing(id) == 0; }));
    // Lets the capture run on past the tone, so that stray sound after it would show up in the
    // length check.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    audio_shutdown();

    const auto wav = read_file(path);
    std::filesystem::remove(path);
    ASSERT_GE(wav.size(), 44u);
    const u32 data = le32(wav, 40);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(data % 4, 0u);
    ASSERT_EQ(wav.size(), 44u + data);
    std::vector<i16> s(data / 2);
    std::memcpy(s.data(), wav.data() + 44, data);
    const size_t frames = s.size() / 2;
    size_t onset = 0;
    while (onset < frames && s[2 * onset] == 0 && s[2 * onset + 1] == 0) ++onset;
    ASSERT_LT(onset, frames);
    EXPECT_GE(onset, 512u);  // the capture starts with silence
    // The pacer may put silence periods between mixed periods when the device runs dry; the
    // tone is what is left after dropping runs of silent frames longer than one cycle.
    std::vector<i16> left;
    for (size_t i = onset; i < frames;) {
        size_t run = 0;
        while (i + run < frames && s[2 * (i + run)] == 0 && s[2 * (i + run) + 1] == 0) ++run;
        // The tone's own zero samples come in short runs and must be kept, or the waveform would
        // jump. Only a gap longer than 64 frames, more than a 48-frame cycle, is taken as inserted
        // silence.
        if (run > 64) {
            i += run;
            continue;
        }
        for (size_t k = 0; k < run; ++k) left.push_back(0);
        i += run;
        if (i < frames) {
            ASSERT_EQ(s[2 * i], s[2 * i + 1]);
            left.push_back(s[2 * i++]);
        }
    }
    ASSERT_NEAR(static_cast<double>(left.size()), 4800.0, 30.0);  // nothing after the tone
    int peak = 0, crossings = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(left[i])));
        if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
        if (i < 4790) {
            // The steepest step of this sine is about 16384 * 2 * pi / 48 = 2145, so a larger jump
            // means lost or repeated frames. The last few frames are left out of the check.
            ASSERT_LT(std::abs(left[i] - left[i - 1]), 2200) << i;  // continuous
        }
    }
    EXPECT_NEAR(peak, 16383, 40);
    // A hundred cycles have 99 upward crossings between them; the start is not counted because no
    // negative sample precedes it.
    EXPECT_NEAR(crossings, 99, 1);
    EXPECT_TRUE(logged("audio: shutdown: queue target"));
    EXPECT_TRUE(logged("1 voices started"));
}

}  // namespace

namespace {

// Kept apart from g_lines because the session sink has a different signature and also receives the
// level.
std::vector<std::string> g_session;
void session_write(const char* level, const char* text) {
    g_session.push_back(std::string(level) + " " + text);
}

TEST(AudioLog, SessionSinkDropsPerfLinesWithoutDetailedLogging) {
    g_session.clear();
    audio_set_session_log(session_write);
    audio_set_logger(WriteAudioLog);
    // With detailed logging off, the perf line numbered 2 is dropped and the ordinary line passes.
    // Once it is on, perf lines arrive as well, at info level.
    g_detailed_log = 0;
    host_log("audio", "plain %d", 1);
    host_log_perf("audio", "perf %d", 2);
    g_detailed_log = 1;
    host_log_perf("music", "perf %d", 3);
    EXPECT_EQ(g_session, (std::vector<std::string>{"info audio: plain 1", "info music: perf 3"}));
    // Both sinks are global, so they are detached to keep later log lines out of g_session.
    audio_set_logger(nullptr);
    audio_set_session_log(nullptr);
}

}  // namespace
