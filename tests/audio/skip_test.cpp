// Skip Dialogue through the speech tick hook, on a line the host plays from a synthetic VOICES
// file. Presses reach the tick through the gameplay hooks' skip mailbox, as the skip buttons
// post them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/channels.h"
#include "audio/digital_slots.h"
#include "audio/frontend.h"
#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "audio/speech_player.h"
#include "assists/hooks/dialogue_skip.h"
#include "audio/speech_sync.h"
#include "guest_fixture.h"
#include "runtime/guest_call.h"
#include "voices_writer.h"

namespace {

constexpr u32 kDriver = 0x4E4F64;
constexpr u32 kStart = 0x600000;
constexpr u32 kPcm = 0x610000;
constexpr u32 kSpeechCaller = 0x431300;

struct SkipFixture : audio_test::GuestFixture {
    std::filesystem::path voices =
        std::filesystem::temp_directory_path() / ("mb_skip_" + std::to_string(getpid()));
    std::vector<u8> line = audio_test::pcm(88200, 4);  // two seconds
    void SetUp() override {
        GuestFixture::SetUp();
        g_line = SpeechLineRecord{};
        audio_init(1);
        sos_digital_reset();
        mb_sos_register_host_calls();
        audio_test::write_file(voices.string(), audio_test::voices_image({{"LINE", line, 3}}));
        ASSERT_EQ(mb_speech_start(), 1);
        ASSERT_EQ(mb_speech_open_voices(voices.string().c_str()), 1);
        for (int i = 0; i < 256; ++i) {
            wr8(kEvenTable + i, static_cast<u8>(i));
            wr8(kOddTable + i, static_cast<u8>(i));
        }
        std::memset(dos32_mem(kDriver), 0, 64);
        wr32(kDriver + 0x10, 22050);
        const u32 args[4] = {kDriver, 0x178, 0x98000, 0x178};
        dos32_call(kSosDigiInitDriver, 4, args);
        // The session: its first blocks ready, the first started as a sample from its routines.
        wr32(kAudioLength, static_cast<u32>(line.size()));
        std::memcpy(dos32_mem(kPcm), line.data(), 16384);
        auto* s = reinterpret_cast<SosStartSample*>(dos32_mem(kStart));
        std::memset(s, 0, sizeof *s);
        s->data = kPcm;
        s->length = 4096;
        s->channel_mode = 3;
        s->volume = 0x7FFF;
        s->flags = 0x10;
        const u32 saved = g_cur_func;
        g_cur_func = kSpeechCaller;
        handle = static_cast<u32>(sosDIGIStartSample(0, 0, kStart, 0x178));
        g_cur_func = saved;
        dos32_call(kHostCallDigitalFill, 0, nullptr);
        ASSERT_EQ(g_speech_slot, 0);
        wr32(kDriverHandle, 0);
        wr32(kSampleHandle, handle);
        wr32(kDigitalSoundFlag, 1);
        wr32(kPageCount, 3);
        wr32(kPageLength, 8);  // steps per page
        wr32(kPageIndex, 0);
        wr32(kPageStart, 0);
        wr32(kCaptionPause, 0);
        wr32(kLatencyBytes, 0);
        wr32(kPageKeyRequest, 0);
    }
    void TearDown() override {
        mb_speech_stop_engine();
        sos_digital_reset();
        audio_shutdown();
        std::filesystem::remove(voices);
    }
    u32 handle = 0;
    // One turn of the game's speech loop with a press posted.
    u32 tick_with_press(u32 game_result = 0) {
        // A keyboard press while the line plays.
        mb_skip_dialogue_begin();
        mb_skip_button_t space{0, 0};
        mb_skip_press(&space, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_KEYBOARD);
        static u32 result;
        result = game_result;
        sos_speech_tick([] { g_eax = result; });
        return g_eax;
    }
};

TEST_F(SkipFixture, PausedCaptionsTurnByThePagingKey) {
    wr32(kCaptionPause, 1);
    EXPECT_EQ(tick_with_press(), 0u);
    EXPECT_EQ(rd32(kPageKeyRequest), 1u);
    EXPECT_EQ(mb_speech_position(), 0);  // no seek
    wr32(kPageIndex, 2);                 // the last page: the line ends
    EXPECT_EQ(tick_with_press(), 1u);
}

TEST_F(SkipFixture, SkipSeeksToTheNextPage) {
    EXPECT_EQ(tick_with_press(), 0u);
    // (0 + 8) x 3,675 + 5,512 bytes, a frame of two bytes each.
    EXPECT_EQ(mb_speech_position(), (8 * 3675 + 5512) / 2);
    EXPECT_EQ(g_line.skips_next, 1u);
}

TEST_F(SkipFixture, SkipOnTheLastPageEndsTheLine) {
    wr32(kPageIndex, 2);
    EXPECT_EQ(tick_with_press(), 1u);
    const u32 r = sos_record(handle);
    EXPECT_FALSE(rd16(r + 0x30) & kSosActive);  // the game's sample was stopped
    EXPECT_EQ(g_speech_slot, -1);
    EXPECT_EQ(g_ended_total, 88200u);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->skipped, 1u);
}

TEST_F(SkipFixture, GamesOwnSpaceEndsTheHostLine) {
    sos_digi_stop_sample_entry(0, handle);  // the game stops its sample itself
    mb_skip_take(nullptr);  // nothing posted
    sos_speech_tick([] { g_eax = 1; });
    EXPECT_EQ(g_eax, 1u);
    EXPECT_STREQ(g_line.outcome, "skipped");
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->skipped, 1u);
}

TEST_F(SkipFixture, StepHookCountsPageChanges) {
    sos_speech_step([] {});
    sos_speech_step([] {});
    wr32(kPageIndex, 1);
    sos_speech_step([] {});
    EXPECT_EQ(g_sync.steps, 3u);
    EXPECT_EQ(g_sync.page_changes, 2u);  // the first step counts one
}

}  // namespace
