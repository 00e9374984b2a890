/*
 * Plays digital samples through the sound library's guest entries and checks slot records, mixer
 * channels and callbacks. A test fills the start structure in guest memory, calls start(), then
 * alternates render(), which moves the mixer on, with pass(), in which the host looks at the slots
 * and calls the guest callback. That callback logs its actions and may answer through the continue
 * entry, so the globals below carry state between test and callback. init() has to come before
 * samples can play. The later fixture adds a voices file, so that recognised speech plays from a
 * track instead of the guest's blocks.
 */
#include "audio/digital_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/channels.h"
#include "audio/frontend.h"
#include "audio/host_state.h"
#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "audio/speech_player.h"
#include "audio/speech_sync.h"
#include "guest_fixture.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "voices_writer.h"

namespace {

using audio_test::GuestFixture;

constexpr u32 kDriver = 0x4E4F64;
// One start structure serves both start and continue: test_callback overwrites the fields that
// start_struct filled.
constexpr u32 kStart = 0x600000;
constexpr u32 kPcm = 0x610000;
constexpr u32 kPcm2 = 0x620000;
constexpr u32 kCallbackVa = 0x4F0100;
// A start made while g_cur_func holds this address is put in the speech group.
constexpr u32 kSpeechCaller = 0x431300;

struct Call {
    u32 action, id;
};
// Callback log in call order. The tests count action 0 as a request for the next block, 1 as a
// loop wrap and 2 as the end of the sample.
std::vector<Call> g_calls;
// What the callback does on action 0: install this block through the continue entry.
u32 g_next_block = 0, g_next_length = 0;
// Handle of the latest start(). The callback continues this one whichever sample asked, so a test
// with two samples streams only into the newer.
u32 g_handle = 0;
// Streaming like the game's speech session: on each action 0 the next 4 KiB block of the line,
// from four rotating buffers, until the line's bytes are all handed over.
u32 g_stream_left = 0, g_stream_block = 0;

// Runs as guest code. The far return address takes the first 8 bytes of the stack, so the action
// at +12 is the second argument and the id at +16 the third.
void test_callback() {
    const u32 action = rd32(g_esp + 12);
    g_calls.push_back({action, rd32(g_esp + 16)});
    // After the first 4096 of 44,100 bytes, 40,004 are left: nine full blocks and a last one of
    // 3,140. The counter is raised before use because the first buffer is already playing, so the
    // first reply is buffer 1 and the fourth is buffer 0 again.
    if (action == 0 && g_stream_left) {
        const u32 n = std::min<u32>(4096, g_stream_left);
        g_stream_left -= n;
        g_next_block = kPcm + (++g_stream_block % 4) * 4096;
        g_next_length = n;
    }
    // With no block set, the callback returns without continuing, and the host takes that as the
    // end of the data.
    if (action == 0 && g_next_block) {
        auto* s = reinterpret_cast<SosStartSample*>(dos32_mem(kStart));
        s->data = g_next_block;
        s->length = g_next_length;
        // Cleared so that one prepared block answers one request.
        g_next_block = 0;
        sos_digi_continue_sample_entry(0, g_handle, kStart, 0x178);
    }
    // Drops the return address alone; the arguments stay for the caller to remove.
    g_esp += 8;  // far return
}
MB_GUEST_RAW(kCallbackVa, test_callback);

// Points straight into guest memory, so tests see the host's writes and can change fields between
// passes.
SosSampleState* record(u32 n) {
    return reinterpret_cast<SosSampleState*>(dos32_mem(sos_record(n)));
}

// Guest memory outlives a single test, so SetUp resets the slots, the callback log and the driver
// structure, while the mixer is started and shut down around each test.
struct DigitalFixture : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        audio_init(1);
        sos_digital_reset();
        mb_sos_register_host_calls();
        g_calls.clear();
        g_next_block = 0;
        std::memset(dos32_mem(kDriver), 0, 64);
        wr32(kDriver, 0x1000);
        wr32(kDriver + 0x0C, 1);
        wr32(kDriver + 0x10, 22050);
        // A ramp from 128 to 191 that fills the 64 KiB from kPcm up to kPcm2, so copied data can
        // be told from silence.
        for (u32 i = 0; i < 0x10000; ++i) wr8(kPcm + i, static_cast<u8>(128 + (i % 64)));
    }
    void TearDown() override {
        sos_digital_reset();
        audio_shutdown();
    }
    // The rate is written just before the call because the driver reads it from the structure. The
    // id in EAX comes back in the capabilities at +0x64.
    u32 init(u32 rate = 22050) {
        wr32(kDriver + 0x10, rate);
        const u32 args[4] = {kDriver, 0x178, 0x98000, 0x178};
        g_eax = 0xE016;
        return dos32_call(kSosDigiInitDriver, 4, args);
    }
    // Clears the whole structure first, so nothing from an earlier start carries over. The
    // reference returned lets a caller change one more field before start().
    SosStartSample& start_struct(u32 data, u32 length, u16 flags, u32 callback = kCallbackVa) {
        auto* s = reinterpret_cast<SosStartSample*>(dos32_mem(kStart));
        std::memset(s, 0, sizeof *s);
        s->data = data;
        s->data_sel = 0x178;
        s->length = length;
        s->channel_mode = 2;
        s->volume = 0x7FFF;
        s->sample_id = 0x1234;
        s->callback = callback;
        s->callback_sel = 0x170;
        s->flags = flags;
        return *s;
    }
    // Keeps the handle for the callback. A refused start returns -1, which g_handle then holds as
    // 0xFFFFFFFF.
    i32 start() {
        const i32 h = sosDIGIStartSample(0, 0, kStart, 0x178);
        g_handle = static_cast<u32>(h);
        return h;
    }
    void pass() { dos32_call(kHostCallDigitalFill, 0, nullptr); }
    // Takes stereo frames from the mixer and throws them away; what matters is that play moves on.
    // At 48,000 frames a second, 4,800 are 0.1 s.
    void render(i32 frames) {
        std::vector<i16> out(2 * static_cast<size_t>(frames));
        audio_render(out.data(), frames);
    }
    int actions(u32 action) const {
        int n = 0;
        for (const Call& c : g_calls) n += c.action == action;
        return n;
    }
};

TEST_F(DigitalFixture, InitTakesRateInRangeAndInstallsService) {
    // Both ends of 4000 to 48000 are accepted. One step outside either end leaves the rate at
    // 22050.
    const struct {
        u32 rate, taken;
    } cases[] = {{3999, 22050}, {48001, 22050}, {4000, 4000}, {48000, 48000}};
    for (const auto& c : cases) {
        sos_digital_reset();
        EXPECT_EQ(init(c.rate), 0u);
        EXPECT_EQ(sos_digital_rate(), c.taken) << c.rate;
    }
    EXPECT_EQ(rd32(kDriver + 0x1C), 0x7F000010u);
    EXPECT_EQ(rd32(kDriver + 0x20), 0x170u);
    // A table entry is six bytes, a 4-byte offset and a 2-byte selector; this reads the selector
    // of the last of the 32.
    EXPECT_EQ(rd16(kSosSampleTable + 6 * 31 + 4), 0x178);
    EXPECT_EQ(sos_record(1) - sos_record(0), 128u);
}

TEST_F(DigitalFixture, PassBeforeInitDoesNothing) {
    wr32(kSosSampleTable, kPcm2);  // a record that the pass must not touch
    wr16(kPcm2 + 0x30, 0xA000);
    pass();
    EXPECT_EQ(rd16(kPcm2 + 0x30), 0xA000);
    // Later tests share this guest memory, so the planted pointer must not stay in the table.
    wr32(kSosSampleTable, 0);
}

TEST_F(DigitalFixture, CapsAndMasterVolume) {
    init();
    g_ebx = 0x98100;
    dos32_call(kSosDigiCaps, 0, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(dos32_mem(0x98100)), "Mirebrook host mixer");
    EXPECT_EQ(rd32(0x98100 + 0x28), 2u);
    EXPECT_EQ(rd32(0x98100 + 0x30), 44100u);
    EXPECT_EQ(rd32(0x98100 + 0x64), 0xE016u);
    // One above the 0x7FFF used elsewhere as sample volume; it has to read back as 0.
    g_edx = 0x8000;
    dos32_call(kSosDigiMasterVolume, 0, nullptr);
    EXPECT_EQ(sos_master_volume(), 0u);
}

TEST_F(DigitalFixture, HandlesLowestFirstAndThirtyThirdRefused) {
    init();
    start_struct(kPcm, 22050, 0x100);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(sos_digi_stop_sample_entry(0, 0), 0u);
    EXPECT_EQ(start(), 0);
    for (int i = 2; i < 32; ++i) EXPECT_EQ(start(), i);
    EXPECT_EQ(start(), -1);
    // Handle 32 is one past the last and gives error 10. A sample marked to be kept reports
    // success for its stop, yet stays active.
    EXPECT_EQ(sos_digi_stop_sample_entry(0, 32), 10u);
    record(5)->flags |= kSosKeepOnStop;
    EXPECT_EQ(sos_digi_stop_sample_entry(0, 5), 0u);
    EXPECT_TRUE(record(5)->flags & kSosActive);
}

TEST_F(DigitalFixture, ContinueRewritesBlockButNotBytesPlayed) {
    init();
    start_struct(kPcm, 4000, 0x100);
    start();
    record(0)->bytes_played = 77;
    start_struct(kPcm2, 1234, 0x10);
    sos_digi_continue_sample_entry(0, 0, kStart, 0x178);
    EXPECT_EQ(record(0)->block, kPcm2);
    EXPECT_EQ(record(0)->length, 1234u);
    // The 0x10 comes from the new structure and 0x8800 is added by the continue entry. The old
    // 0x100 is gone, so flags are replaced, not merged.
    EXPECT_EQ(record(0)->flags, 0x8810);
    EXPECT_EQ(record(0)->bytes_played, 77u);
}

TEST_F(DigitalFixture, SampleParameters) {
    init();
    start_struct(kPcm, 4000, 0x100);
    start();
    // The flags argument decides which fields count: without 0x200 the pan is the centre, 64.
    // Volume 0x7FFF scales down to 127.
    SosSampleParams p = sos_sample_params(sos_record(0), 0x8100, 1);
    EXPECT_EQ(p.volume, 127);
    EXPECT_EQ(p.pan, 64);
    EXPECT_EQ(p.rate, 22050);
    // Pitch is 16.16 fixed point: 0x18000 is 1.5, and 22050 * 1.5 = 33075. A pitch of 0 means the
    // plain rate even with its flag set.
    record(0)->pitch = 0x18000;
    EXPECT_EQ(sos_sample_params(sos_record(0), 0x8500, 1).rate, 33075);
    record(0)->pitch = 0;
    EXPECT_EQ(sos_sample_params(sos_record(0), 0x8500, 1).rate, 22050);
    record(0)->pan = 0xFFFF;
    EXPECT_EQ(sos_sample_params(sos_record(0), 0x8300, 1).pan, 127);
    // 0xFFFF is the endless loop, handed to the mixer as -1; smaller counts pass through
    // unchanged.
    record(0)->loop_count = 0xFFFF;
    EXPECT_EQ(sos_sample_params(sos_record(0), 0xC100, 1).loops, -1);
    record(0)->loop_count = 3;
    EXPECT_EQ(sos_sample_params(sos_record(0), 0xC100, 1).loops, 3);
}

TEST_F(DigitalFixture, ShortBlockAsksForSuccessorAndPlaysItGapless) {
    init();
    // At 22050 bytes a second, 1/12 s is about 1,837 bytes, so a block of 1,000 is near its end
    // from the start.
    start_struct(kPcm, 1000, 0x100);
    g_next_block = kPcm2;
    g_next_length = 1000;
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(record(0)->flags & kSosStartRequest);
    pass();  // starts the block, asks at once (shorter than 1/12 s), queues the reply
    EXPECT_FALSE(record(0)->flags & kSosStartRequest);
    ASSERT_NE(sos_slot(0).channel, 0);
    EXPECT_EQ(actions(0), 1);
    EXPECT_EQ(sos_slot(0).next_data, kPcm2);
    EXPECT_EQ(audio_queued(sos_slot(0).channel), 1);
    // Both blocks play out: the queue is taken, the guest gives no third block, the sample ends.
    render(48000 * 2000 / 22050 + 64);
    pass();
    pass();
    EXPECT_EQ(actions(2), 1);
    EXPECT_FALSE(record(0)->flags & kSosActive);
    EXPECT_EQ(record(0)->bytes_played, 2000u);
    EXPECT_EQ(actions(0), 2);  // asked once for each block
    g_edx = 0;
    EXPECT_EQ(dos32_call(kMveAudioBytesPlayed, 0, nullptr), 0u);  // idle handle
}

TEST_F(DigitalFixture, SameDataCountsAsNoNewBlock) {
    init();
    // No next block is prepared, so after the request the record still points at kPcm. The host
    // must see that as no successor and finish the sample instead of replaying it.
    start_struct(kPcm, 22050, 0x100);
    start();
    pass();
    EXPECT_EQ(actions(0), 0);  // a second of audio: not yet near its end
    render(48000 + 64);
    pass();
    EXPECT_EQ(actions(0), 1);
    EXPECT_EQ(actions(2), 1);
    pass();
    EXPECT_EQ(actions(0), 1);
}

TEST_F(DigitalFixture, LoopingSampleReportsWrapsAndNeverAsks) {
    init();
    // 2,205 bytes last 0.1 s, or 4,800 output frames. Three renders of 1,700 make 5,100, enough
    // for one wrap.
    start_struct(kPcm, 2205, 0x4100).loop_count = 0xFFFF;
    start();
    pass();
    for (int i = 0; i < 3; ++i) {
        render(48000 / 10 / 3 + 100);  // a third of the block each time
        pass();
    }
    EXPECT_GE(actions(1), 1);
    EXPECT_EQ(actions(0), 0);
    EXPECT_EQ(actions(2), 0);
    EXPECT_TRUE(record(0)->flags & kSosActive);
}

TEST_F(DigitalFixture, BytesPlayedDuringPlay) {
    init();
    start_struct(kPcm, 22050, 0x100);
    start();
    pass();
    render(4800);  // 0.1 s: 2,205 source frames
    pass();
    const u32 played = record(0)->bytes_played;
    EXPECT_GE(played, 2200u);  // about 0.1 s of source frames
    g_edx = 0;
    EXPECT_EQ(dos32_call(kMveAudioBytesPlayed, 0, nullptr), played);
    // Handle 40 lies beyond the 32 slots and reads as 0 bytes.
    g_edx = 40;
    EXPECT_EQ(dos32_call(kMveAudioBytesPlayed, 0, nullptr), 0u);
}

TEST_F(DigitalFixture, StopEntryStopsChannelAtOnce) {
    init();
    start_struct(kPcm, 22050, 0x100);
    start();
    pass();
    const i32 ch = sos_slot(0).channel;
    ASSERT_NE(ch, 0);
    sos_digi_stop_sample_entry(0, 0);
    EXPECT_EQ(audio_playing(ch), 0);  // the guest may reuse the memory now
    pass();
    EXPECT_EQ(actions(2), 0);  // a stopped sample gets no completion
}

TEST_F(DigitalFixture, SpeechBlocksPlayFromPoolCopies) {
    init();
    start_struct(kPcm, 4096, 0x10).channel_mode = 3;
    // The start looks at the current guest function to sort speech from effects. It is put back at
    // once so that later calls don't count as speech.
    const u32 saved = g_cur_func;
    g_cur_func = kSpeechCaller;
    start();
    g_cur_func = saved;
    EXPECT_EQ(sos_slot(0).group, 2u);
    pass();
    const i32 ch = sos_slot(0).channel;
    ASSERT_NE(ch, 0);
    EXPECT_EQ(sos_slot(0).channels, 2u);
    // The guest refills its buffer: the channel keeps playing its own copy.
    AudioChannel* c = nullptr;
    for (AudioChannel& x : audio_host_state().channel)
        if (x.id == ch) c = &x;
    ASSERT_NE(c, nullptr);
    // A different address with equal contents shows that the voice plays a copy.
    EXPECT_NE(audio_voice_data(c->voice), dos32_mem(kPcm));
    EXPECT_EQ(std::memcmp(audio_voice_data(c->voice), dos32_mem(kPcm), 4096), 0);
}

TEST_F(DigitalFixture, NoChannelFinishesAtOnce) {
    init();
    audio_shutdown();  // no mixer: every start is refused
    start_struct(kPcm, 4000, 0x100);
    start();
    pass();
    EXPECT_EQ(actions(2), 1);
    EXPECT_FALSE(record(0)->flags & kSosActive);
    // Brings the mixer back, since TearDown shuts it down again.
    audio_init(1);
}

// Adds the speech engine and a voices file with one clip, HELLO, of 44,100 bytes, which is one
// second of play. Streamed bytes equal to the clip are recognised; others are not.
struct SpeechHandOver : DigitalFixture {
    std::filesystem::path voices =
        std::filesystem::temp_directory_path() / ("mb_handover_" + std::to_string(getpid()));
    std::vector<u8> line = audio_test::pcm(44100, 5);
    void SetUp() override {
        DigitalFixture::SetUp();
        audio_test::write_file(voices.string(), audio_test::voices_image({{"HELLO", line}}));
        ASSERT_EQ(mb_speech_start(), 1);
        ASSERT_EQ(mb_speech_open_voices(voices.string().c_str()), 1);
        // Both tables map a byte to itself, so a lookup leaves the line's bytes unchanged.
        for (int i = 0; i < 256; ++i) {
            wr8(kEvenTable + i, static_cast<u8>(i));
            wr8(kOddTable + i, static_cast<u8>(i));
        }
        init();
        g_stream_left = 0;
        g_stream_block = 0;
    }
    void TearDown() override {
        // Takes things down in the reverse order of SetUp: the engine first, then the file it
        // opened, then slots and mixer.
        mb_speech_stop_engine();
        std::filesystem::remove(voices);
        DigitalFixture::TearDown();
    }
    // The session's start: its first four blocks prepared, the first one started as a sample.
    void start_line(const std::vector<u8>& bytes) {
        // The length is that of the whole line, although the sample started below covers 4,096
        // bytes. The line needs at least 16,384 bytes, as four blocks are copied from it.
        wr32(kAudioLength, static_cast<u32>(bytes.size()));
        std::memcpy(dos32_mem(kPcm), bytes.data(), 16384);
        start_struct(kPcm, 4096, 0x10).channel_mode = 3;
        g_stream_left = static_cast<u32>(bytes.size()) - 4096;
        const u32 saved = g_cur_func;
        g_cur_func = kSpeechCaller;
        start();
        g_cur_func = saved;
    }
    // Calls the position routine directly, so it pushes the return address itself. The function
    // passed in stands for the game's own routine and fails the test if the speech track doesn't
    // answer.
    u32 position_answer() {
        guest_push32(kReturnMarker);
        sos_digi_position([] { FAIL() << "the game's own position routine ran"; });
        return g_eax;
    }
};

TEST_F(SpeechHandOver, RecognisedLinePlaysOnTheTrackAndFinishesTheSample) {
    start_line(line);
    pass();
    EXPECT_EQ(sos_slot(0).speech, 1u);
    EXPECT_EQ(sos_slot(0).channel, 0);  // the game's blocks are not mixed
    EXPECT_EQ(g_speech_slot, 0);
    EXPECT_EQ(g_sync.active, 1);
    EXPECT_STREQ(g_sync.id, "HELLO");
    EXPECT_EQ(position_answer(), 0u);
    render(24000);  // half a second of the track
    pass();
    const u32 at = position_answer();
    EXPECT_NEAR(static_cast<double>(at), 22050.0, 100.0);
    EXPECT_NEAR(static_cast<double>(record(0)->bytes_played), 22050.0, 100.0);
    // Half the line is 22,050 bytes, which is more than five blocks of 4,096.
    EXPECT_GE(g_sync.blocks_asked, 5u);  // the game was asked for its blocks as the track passed
    EXPECT_EQ(actions(2), 0);
    // With the 24,000 frames before, this passes the 48,000 of the full line. The passes that
    // follow let the slot catch up with its blocks and finish.
    render(30000);
    for (int i = 0; i < 4; ++i) pass();
    EXPECT_EQ(actions(2), 1);
    EXPECT_FALSE(record(0)->flags & kSosActive);
    EXPECT_EQ(g_ended_total, 44100u);
    EXPECT_EQ(g_sync.active, 0);
    EXPECT_EQ(g_speech_slot, -1);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->completed, 1u);
    // The game starts its remaining blocks as a new sample of the same length: suppressed.
    std::vector<u8> rest = audio_test::pcm(44100, 9);
    start_line(rest);
    pass();
    EXPECT_EQ(actions(2), 2);
    EXPECT_EQ(sos_slot(0).channel, 0);
    EXPECT_EQ(mb_speech_get_stats(&st)->restarts, 1u);
}

TEST_F(SpeechHandOver, UnknownLineFallsBackToTheGamesStream) {
    start_line(audio_test::pcm(40000, 3));
    pass();
    EXPECT_EQ(sos_slot(0).speech, 0u);
    EXPECT_NE(sos_slot(0).channel, 0);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->fallbacks, 1u);
}

TEST_F(SpeechHandOver, StoppedSampleInterruptsTheLine) {
    start_line(line);
    pass();
    ASSERT_EQ(sos_slot(0).speech, 1u);
    sos_digi_stop_sample_entry(0, 0);
    pass();
    EXPECT_EQ(sos_slot(0).speech, 0u);
    EXPECT_EQ(g_speech_slot, -1);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->interrupted, 1u);
    EXPECT_EQ(actions(2), 0);
}

TEST_F(SpeechHandOver, StartOnTheSameHandleInterruptsTheLine) {
    start_line(line);
    pass();
    ASSERT_EQ(sos_slot(0).speech, 1u);
    sos_digi_stop_sample_entry(0, 0);
    start_struct(kPcm2, 1000, 0x100);  // an effect takes handle 0 before the next pass
    // No pass runs after the stop, so the speech slot has to be free by the time this start
    // returns. Otherwise the effect would inherit the line's state.
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(sos_slot(0).speech, 0u);
    EXPECT_EQ(g_speech_slot, -1);
    SpeechStats st;
    EXPECT_EQ(mb_speech_get_stats(&st)->interrupted, 1u);
}

TEST_F(SpeechHandOver, SecondRecognisedStartEndsTheFirstAsDuplicate) {
    start_line(line);
    pass();
    ASSERT_EQ(g_speech_slot, 0);
    // The first sample is still active, so this one gets handle 1. One track serves both, and the
    // first has to finish with a completion.
    start_line(line);  // handle 1, the same line again
    ASSERT_EQ(g_handle, 1u);
    pass();
    EXPECT_EQ(g_speech_slot, 1);
    EXPECT_FALSE(record(0)->flags & kSosActive);  // the first sample finished
    EXPECT_EQ(actions(2), 1);
    SpeechStats st;
    mb_speech_get_stats(&st);
    EXPECT_EQ(st.suppressed, 1u);
    EXPECT_EQ(st.interrupted, 1u);
}

TEST_F(SpeechHandOver, SeekAheadPassesOverAtMostEightBlocksAPass) {
    start_line(line);
    pass();
    const u64 asked = g_sync.blocks_asked;
    ASSERT_EQ(mb_speech_seek(20000), 1);  // 40,000 bytes: nearly ten blocks ahead
    pass();
    // Position 40,000 lies in the tenth block, so nine are to be passed over: eight in this pass
    // because of the limit, the ninth in the next.
    EXPECT_EQ(g_sync.blocks_asked - asked, 8u);  // one ask for each block passed over
    EXPECT_EQ(sos_slot(0).consumed, 8u * 4096u);
    pass();
    EXPECT_EQ(sos_slot(0).consumed, 9u * 4096u);
}

}  // namespace
