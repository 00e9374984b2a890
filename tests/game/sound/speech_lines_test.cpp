#include <filesystem>

#include "audio/voices_writer.h"
#include "game/crt/strings.h"
#include "runtime/guest_time.h"
#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

// One line record in full: header, caption strings, actor ids, gesture steps, audio.
struct Line {
    Line(std::string i, u32 a, std::vector<std::string> p = {}, std::vector<i16> ac = {},
         std::vector<std::vector<i16>> st = {}, u32 claimed = 0)
        : id(std::move(i)), audio(a), pages(std::move(p)), actors(std::move(ac)),
          steps(std::move(st)), claimed_pages(claimed) {}
    std::string id;
    u32 audio;
    std::vector<std::string> pages;
    std::vector<i16> actors;
    std::vector<std::vector<i16>> steps;
    u32 claimed_pages;  // page count written when not 0
};

// The game's 96 Hz event, which keeps the channel-2 clock running: here from the poll step,
// once per 1/96 second of guest time.
double g_next_event = 0;
void tick_event() {
    if (guest_time < g_next_event) return;
    g_next_event = guest_time + 1.0 / 96;
    pit2_timer_event();
}

std::string voices_file(const std::vector<Line>& lines, u32 claimed_count = 0) {
    std::string f(0x8000 + 4 * lines.size(), '\0');
    auto put32 = [&](std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto add16 = [&](i16 v) { f += static_cast<char>(v & 0xFF), f += static_cast<char>((v >> 8) & 0xFF); };
    put32(0, claimed_count ? claimed_count : static_cast<u32>(lines.size()));
    put32(4, 12);
    put32(8, 0x8000);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        for (std::size_t k = 0; k < 8 && k < l.id.size(); ++k) f[12 + 8 * i + k] = l.id[k];
        put32(0x8000 + 4 * i, static_cast<u32>(f.size()));
        std::string text;
        for (const std::string& p : l.pages) text += p + '\0';
        const std::size_t at = f.size();
        f.resize(at + 24, '\0');
        put32(at + 4, l.audio);
        put32(at + 8, static_cast<u32>(l.actors.size()));
        put32(at + 12, static_cast<u32>(l.steps.size()));
        put32(at + 16, static_cast<u32>(text.size()));
        put32(at + 20, l.claimed_pages ? l.claimed_pages : static_cast<u32>(l.pages.size()));
        f += text;
        for (i16 a : l.actors) add16(a);
        for (const auto& row : l.steps)
            for (i16 w : row) add16(w);
        const std::vector<u8> pcm = audio_test::pcm(l.audio, static_cast<int>(i));
        f.append(pcm.begin(), pcm.end());
    }
    return f;
}

struct Speech : SoundTest {
    void TearDown() override {
        dos32_on_poll = nullptr;
        SoundTest::TearDown();
    }
    void SetUp() override {
        SoundTest::SetUp();
        std::filesystem::create_directories(hd("savegame"));
    }
    // Runs body after the index copy, speech switched off so that every line shows its
    // captions on the PIT clock. A program that ends before the body has run fails the test.
    int run_speech(const std::function<void()>& body) {
        dos32_on_poll = &tick_event;
        g_next_event = 0;
        bool finished = false;
        const int code = run([&] {
            pit2_start();
            ASSERT_EQ(voice_index_init(text("VOICES")), 0);
            speech_option = 0;
            body();
            finished = true;
        });
        EXPECT_TRUE(finished) << "the program ended with " << code << " before the test's body ran";
        return code;
    }
};

std::vector<Line> three_lines() {
    return {{"0-8-24", 100, {"first"}, {}, {}}, {"13-24-3", 200, {"a", "b"}, {4, 5}, {{1, 2}, {3, 4}}},
            {"9-9-9", 300, {}, {}, {}}};
}

TEST_F(Speech, TheIndexCopyHoldsIdsThenOffsetsInIndexOrder) {
    write("VOICES", voices_file(three_lines()));
    run_speech([] { EXPECT_EQ(voice_line_count, 3u); });
    const std::string copy = read("savegame/voiceshd");
    ASSERT_EQ(copy.size(), 3u * 12);
    EXPECT_EQ(copy.substr(0, 8), std::string("0-8-24\0\0", 8));
    EXPECT_EQ(copy.substr(8, 8), "13-24-3" + std::string(1, '\0'));
    const std::string voices = read("VOICES");
    EXPECT_EQ(copy.substr(24, 12), voices.substr(0x8000, 12));
}

// A count the speech memory cannot hold is not taken: the copy is empty and every line then
// reports itself missing.
TEST_F(Speech, EmptyAndOversizedIndexesGiveAnEmptyCopy) {
    for (const u32 claimed : {0u, 2151u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        prompts() = Prompts{};
        write("VOICES", claimed ? voices_file(three_lines(), claimed) : voices_file({}));
        run_speech([] {
            EXPECT_EQ(voice_line_count, 0u);
            speech_play_by_id(text("0-8-24"));
        });
        EXPECT_EQ(read("savegame/voiceshd"), "");
        EXPECT_EQ(prompts().shown, (std::vector<std::string>{"speech 0-8-24 not found in voice file!\n"}));
    }
    EXPECT_TRUE(voices_header_usable(2150, 12, 0x8000));
    EXPECT_FALSE(voices_header_usable(10, 12, 40));  // the tables overlap
}

TEST_F(Speech, KeysAreTheFirstEightBytesZeroFilled) {
    write("VOICES", voices_file({{"1-1-1", 44}, {"1-1-12", 88}, {"22-33-44", 132}, {"9-1-1", 176}}));
    run_speech([] {
        const struct {
            const char* id;
            u32 audio;  // of the line found, 0 when none
        } cases[] = {{"1-1-1", 44},     {"1-1-12", 88}, {"22-33-445", 132}, {"9-1-1", 176},
                     {"1-1-", 0},       {"22-33-4", 0}, {"", 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            speech_audio_length = 0;
            prompts().shown.clear();
            speech_play_by_id(text(c.id));
            EXPECT_EQ(speech_audio_length, c.audio);
            EXPECT_EQ(prompts().shown.size(), c.audio ? 0u : 1u);
            EXPECT_EQ(speech_line_flag, 0u);
        }
        prompts().shown.clear();
        speech_play_by_id(text("123456789-1"));
        EXPECT_EQ(prompts().shown, (std::vector<std::string>{"speech 12345678 not found in voice file!\n"}));
    });
}

TEST_F(Speech, ARequestWhileALinePlaysDoesNothing) {
    write("VOICES", voices_file(three_lines()));
    run_speech([] {
        sfx_footsteps_walk();
        const u16 walk = rd16(kFootstepWalk);
        speech_line_flag = 1;
        speech_audio_length = 0;
        speech_play_by_id(text("0-8-24"));
        EXPECT_EQ(speech_audio_length, 0u);
        EXPECT_EQ(rd16(kFootstepWalk), walk);
        speech_line_flag = 0;
        speech_play_by_id(text("0-8-24"));
        EXPECT_EQ(rd16(kFootstepWalk), 0);  // the footsteps stop before a line
    });
}

TEST_F(Speech, TheRecordIsReadIntoTheLineWords) {
    write("VOICES", voices_file({{"5-5-5", 3675 * 100, {"p0", "p1", "p2", "p3", "p4"}, {4, 5}, {{1, 2}, {3, 4}}}}));
    run_speech([] {
        speech_play_by_id(text("5-5-5"));
        EXPECT_EQ(speech_page_count, 5u);
        EXPECT_EQ(speech_page_length, 20u);
        EXPECT_EQ(speech_actor_count, 2u);
        EXPECT_EQ(speech_step_count, 2u);
        EXPECT_EQ(rd16(kSpeechActorIds), 4);
        EXPECT_EQ(rd16(kSpeechActorIds + 2), 5);
        EXPECT_EQ(rd16(kSpeechActorIds + 4), 0);
        EXPECT_EQ(rd16(speech_steps + 12), 3);  // row 1
        EXPECT_EQ(rd16(speech_rest), 1);        // a copy of step 0
        EXPECT_EQ(rd16(speech_rest + 4), 0);
    });
}

// Counts beyond the game's tables: pages are cut at 20, and too many actors or steps drop the
// gestures instead of writing past the step table.
TEST_F(Speech, CountsBeyondTheTablesAreCut) {
    std::vector<std::string> pages(25, "x");
    Line wide{"1-1-1", 4000, pages, {1, 2, 3, 4, 5, 6, 7}, {{1, 1, 1, 1, 1, 1, 1}}};
    Line few_strings{"1-1-2", 4000, {"only"}, {}, {}, 6};
    write("VOICES", voices_file({wide, few_strings}));
    run_speech([] {
        speech_play_by_id(text("1-1-1"));
        EXPECT_EQ(speech_page_count, 20u);
        EXPECT_EQ(speech_actor_count, 0u);
        EXPECT_EQ(speech_step_count, 0u);
        EXPECT_EQ(rd16(kSpeechActorIds), 0);
        speech_play_by_id(text("1-1-2"));
        EXPECT_EQ(speech_page_count, 1u);
    });
}

TEST_F(Speech, PagesTurnAfterPageLengthStepsAndHoldWhilePaused) {
    run([] {
        const u32 t = text(std::string("p0\0p1\0p2\0", 9));
        for (u32 k = 0; k < 3; ++k) wr32(kSpeechPageText + 4 * k, t + 3 * k);
        speech_page_count = 3;
        speech_page_length = 36;
        std::vector<u32> page_at;
        for (i32 step = 0; step <= 80; ++step) {
            speech_page_update(step);
            page_at.push_back((speech_current_page - t) / 3);
        }
        EXPECT_EQ(page_at[36], 0u);
        EXPECT_EQ(page_at[37], 1u);
        EXPECT_EQ(page_at[73], 1u);
        EXPECT_EQ(page_at[74], 2u);
        EXPECT_EQ(speech_pages_done, 0u);
        // Enter at step 10 holds page 0; a request turns one page at the next step
        speech_page_update(0);
        speech_caption_pause = 1;
        for (i32 step = 1; step < 60; ++step) speech_page_update(step);
        EXPECT_EQ(speech_page_index, 0u);
        speech_page_key_request = 1;
        speech_page_update(60);
        EXPECT_EQ(speech_page_index, 1u);
        EXPECT_EQ(speech_page_key_request, 0u);
        speech_page_key_request = 1;
        speech_page_update(61);
        speech_page_key_request = 1;
        speech_page_update(62);
        EXPECT_EQ(speech_pages_done, 1u);
        EXPECT_EQ((speech_current_page - t) / 3, 2u);  // the last page stays
        speech_page_count = 0;
        speech_page_update(63);
        EXPECT_EQ(speech_current_page, 0u);
    });
}

TEST_F(Speech, StepsRunOncePerStep) {
    run([] {
        speech_page_count = 0;
        speech_step_count = 0;
        speech_last_step = 0xFFFFFFFF;
        speech_feed_margin = 0;
        speech_step(4);
        EXPECT_EQ(speech_last_step, 4u);
        EXPECT_GE(speech_feed_margin, 5096u);
        speech_feed_margin = 0;
        speech_step(4);
        EXPECT_EQ(speech_feed_margin, 0u);
        speech_last_step = 0xFFFFFFFF;
        speech_step(4);
        EXPECT_GE(speech_feed_margin, 5096u);
    });
}

// Without sound the captions run for the whole seconds of the line on the PIT clock.
TEST_F(Speech, CaptionsWithoutSoundRunForTheLinesWholeSeconds) {
    write("VOICES", voices_file({{"1-1-1", 44100 * 29 / 10, {"a"}}, {"1-1-2", 40000, {"b"}}}));
    run_speech([] {
        u32 t0 = timer_pit2_ticks();
        speech_play_by_id(text("1-1-1"));
        const double seconds = (timer_pit2_ticks() - t0) / 1193180.0;
        EXPECT_GE(seconds, 2.0);
        EXPECT_LT(seconds, 2.1);
        t0 = timer_pit2_ticks();
        speech_play_by_id(text("1-1-2"));
        EXPECT_LT((timer_pit2_ticks() - t0) / 1193180.0, 0.01);
    });
}

// A line whose sample the library never gave (a start that found every record busy) has no
// sample position: it is timed by the PIT clock as a line without sound is.
TEST_F(Speech, ALineWithoutAGivenSampleIsTimedByThePitClock) {
    write("VOICES", voices_file({}));
    run_speech([] {
        digital_sound_flag = 1;
        for (const u32 handle : {0xFFFFFFFFu, 32u}) {
            speech_sample_handle = handle;
            speech_start_ticks = timer_pit2_ticks() - 3 * 99431 - 100;
            EXPECT_EQ(speech_play_position(), 3u) << handle;
        }
        digital_sound_flag = 0;
    });
}

TEST_F(Speech, TheChannelTwoClockDoesNotGoBackBetweenEvents) {
    run([] {
        pit2_start();
        const u32 a = timer_pit2_ticks();
        const u32 b = timer_pit2_ticks();
        EXPECT_LE(a, b);
    });
}

}  // namespace

namespace {
using namespace sound_test;
using namespace sound;

struct Translate : SoundTest {};

TEST_F(Translate, TablesScaleAroundTheMidpointWithTheLevels) {
    run([] {
        speech_channels = 2;
        speech_tables_build(32767, 16384);
        EXPECT_EQ(rd8(kSpeechEvenTable + 0), 0);
        EXPECT_EQ(rd8(kSpeechEvenTable + 255), 254);
        EXPECT_EQ(rd8(kSpeechEvenTable + 128), 128);
        EXPECT_EQ(rd8(kSpeechOddTable + 0), 64);
        EXPECT_EQ(rd8(kSpeechOddTable + 127), 127);  // -1 * level >> 15 rounds down
        // one channel: the larger level on the even bytes, silence on the odd ones
        speech_channels = 0;
        speech_tables_build(3283, 32767);
        EXPECT_EQ(rd8(kSpeechEvenTable + 0), 0);
        for (u32 i = 0; i < 256; i += 51) EXPECT_EQ(rd8(kSpeechOddTable + i), 128);
    });
}

TEST_F(Translate, PairsAreTranslatedThenSwappedWhenReversed) {
    run([] {
        speech_channels = 2;
        speech_tables_build(32767, 0);  // even bytes kept (almost), odd bytes silenced
        const u32 b = text(std::string("\x00\xFF\x10\x20\x30", 5));
        speech_block_translate(b, 5);
        EXPECT_EQ(rd8(b + 0), 0);
        EXPECT_EQ(rd8(b + 1), 128);
        EXPECT_EQ(rd8(b + 2), 0x10);
        EXPECT_EQ(rd8(b + 4), 0x30);  // a last odd byte stays as read
        sound_reverse = 1;
        const u32 c = text(std::string("\x00\xFF", 2));
        speech_block_translate(c, 2);
        EXPECT_EQ(rd8(c + 0), 128);
        EXPECT_EQ(rd8(c + 1), 0);
        sound_reverse = 0;
    });
}

}  // namespace
