#include "host/session/session_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "assists/aids/aid_switches.h"
#include "assists/hooks/dialogue_skip.h"
#include "assists/hooks/host_calls.h"
#include "assists/overlay/overlay_state.h"
#include "assists/overlay/settings_menu.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "session_log.h"
#include "support/guest_fixture.h"

namespace {
using namespace mb::session;

int g_wakes = 0;
void count_wake() {
    ++g_wakes;
}

void set_mode(int mode) {
    if (mode == 0x101) {
        g_eax = 0x4F02;
        g_ebx = 0x0101;
    } else {
        g_eax = static_cast<u32>(mode);
    }
    recomp_int(0x10);
}

std::function<void()> g_inside_menu;
void menu_loop() {
    g_inside_menu();
}

struct SkipButtons : testing::Test {
    mbtest::SessionLog log;
    void SetUp() override {
        g_skip_key = g_skip_pad = mb_skip_button_t{0, 0};
        g_skip_mailbox.word = 0;
        g_skip_mailbox.ended_ns = 0;
        g_movie_skip_requested = 0;
        g_movie_skip_source = 0;
        g_menu.open = 0;
        g_wakes = 0;
        g_speech_wake = count_wake;
        mb_skip_set_enabled(1);
    }
    void TearDown() override {
        g_speech_wake = nullptr;
        mb_skip_set_enabled(0);
    }
};

TEST_F(SkipButtons, SpaceDuringALineSkipsItAndNeitherPressNorReleaseReachTheGame) {
    guest_test::run_guest([] {
        set_mode(0x13);
        mb_skip_dialogue_begin();
        EXPECT_TRUE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        EXPECT_EQ(g_skip_mailbox.word.load() & 0xF, 1u | 2u | MB_SKIP_KEYBOARD << 2);
        EXPECT_EQ(g_wakes, 1);
        EXPECT_TRUE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));  // auto-repeat
        EXPECT_TRUE(SkipButton(g_skip_key, false, MB_SKIP_KEYBOARD));
        EXPECT_EQ(g_wakes, 1);
        EXPECT_EQ(g_movie_skip_requested.load(), 0);
    });
}

TEST_F(SkipButtons, TheGameKeepsSpaceWhenTheOptionIsOffOrAMenuIsUp) {
    guest_test::run_guest([] {
        set_mode(0x13);
        mb_skip_dialogue_begin();
        mb_skip_set_enabled(0);
        EXPECT_FALSE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        mb_skip_set_enabled(1);  // switched on while held: still the game's press
        EXPECT_FALSE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        EXPECT_FALSE(SkipButton(g_skip_key, false, MB_SKIP_KEYBOARD));
        g_inside_menu = [] {
            EXPECT_FALSE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
            EXPECT_FALSE(SkipButton(g_skip_key, false, MB_SKIP_KEYBOARD));
        };
        mb_menu_session(menu_loop);
        g_menu.open = 1;
        EXPECT_FALSE(SkipButton(g_skip_pad, true, MB_SKIP_CONTROLLER));
        g_menu.open = 0;
        EXPECT_EQ(g_skip_mailbox.word.load() & 0xE, 0u);
    });
}

TEST_F(SkipButtons, HoldingAcrossTheStartOfALineDoesNotSkipIt) {
    guest_test::run_guest([] {
        set_mode(0x13);
        EXPECT_FALSE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        mb_skip_dialogue_begin();
        EXPECT_FALSE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        EXPECT_EQ(g_skip_mailbox.word.load() & 0xE, 0u);
    });
}

TEST_F(SkipButtons, InAMovieThePressRequestsAMovieSkipWithItsSource) {
    guest_test::run_guest([] {
        set_mode(0x101);
        EXPECT_TRUE(SkipButton(g_skip_key, true, MB_SKIP_KEYBOARD));
        EXPECT_EQ(g_movie_skip_requested.exchange(0), 1);
        EXPECT_EQ(g_movie_skip_source.load(), MB_SKIP_KEYBOARD);
        EXPECT_TRUE(SkipButton(g_skip_key, false, MB_SKIP_KEYBOARD));
        EXPECT_TRUE(SkipButton(g_skip_pad, true, MB_SKIP_CONTROLLER));
        EXPECT_EQ(g_movie_skip_source.load(), MB_SKIP_CONTROLLER);
        EXPECT_EQ(g_wakes, 0);
        // Through the key callback: the consumed Space never reaches the game.
        g_skip_key = mb_skip_button_t{0, 0};
        GameKey(57, 1);
        GameKey(57, 0);
        EXPECT_EQ(g_wakes, 0);
        GameKey(0x1E, 1);
        EXPECT_EQ(g_wakes, 1);
        set_mode(0x13);
    });
}

TEST(MovieInputs, EightAreLoggedPerFramebufferSize) {
    mbtest::SessionLog log;
    g_detailed_log = 1;
    guest_test::run_guest([] {
        present_frame f{};
        set_mode(0x101);
        GameFrame(&f);
        for (int i = 0; i < 10; ++i) LogMovieInput("key 0x" + std::to_string(i));
        GameMouse(0, 0, 1 | 2);
        set_mode(0x13);
        GameFrame(&f);
        LogMovieInput("not a movie");
        set_mode(0x101);
        GameFrame(&f);
        GameMouse(0, 0, 1 | 2);
        GameMouse(0, 0, 1 | 2 | 4);
        GameKey(0x1C, 1);
        GameKey(0x1C, 0);
        GameMouse(0, 0, 0);
        set_mode(0x13);
    });
    std::vector<std::string> movie;
    for (const std::string& s : log.Info())
        if (s.rfind("movie: input ", 0) == 0) movie.push_back(s.substr(13));
    const std::vector<std::string> expected = {"key 0x0",        "key 0x1", "key 0x2", "key 0x3",
                                               "key 0x4",        "key 0x5", "key 0x6", "key 0x7",
                                               "mouse button 4", "key 0x1C"};
    EXPECT_EQ(movie, expected);
}

struct SubtitleSummary : testing::Test {
    mbtest::SessionLog log;
    void SetUp() override {
        g_subtitle_track.enabled = true;
        g_subtitle_movie = "INTRO";
        g_subtitle_last_frame = 412;
        g_subtitle_generation = 3;
        g_subtitle_last_text = g_subtitle_drawn_text = "Hello";
        g_movies_skipped = 2;
        g_subtitle_skip_base = 2;
        g_subtitle_cues_drawn = 0;
    }
};

TEST_F(SubtitleSummary, OutcomeAndCuesAreNamedAndTheTrackCloses) {
    struct Row {
        uint32_t skipped, cues;
        const char* line;
    } rows[] = {
        {2, 5, "video subtitles: INTRO ended at frame 412 (finished), 5 cue(s) drawn"},
        {3, 5, "video subtitles: INTRO ended at frame 412 (skipped), 5 cue(s) drawn"},
        {2, 0, "video subtitles: INTRO ended at frame 412 (finished), no subtitle was drawn"},
    };
    for (const Row& r : rows) {
        SetUp();
        g_movies_skipped = r.skipped;
        g_subtitle_cues_drawn = r.cues;
        EndSubtitleSession("finished");
        EXPECT_EQ(log.Info().back(), r.line);
        EXPECT_FALSE(g_subtitle_track.enabled);
        EXPECT_EQ(g_subtitle_generation, 0u);
        EXPECT_TRUE(g_subtitle_last_text.empty() && g_subtitle_drawn_text.empty());
        EXPECT_EQ(g_subtitle_movie, "INTRO");  // kept until the next movie
    }
    const size_t lines = log.Lines().size();
    EndSubtitleSession("the game closed");  // no open track: nothing at all
    EXPECT_EQ(log.Lines().size(), lines);
}

TEST(NoClipTotals, EveryCounterIsWrittenAlsoAtZero) {
    nc_stats_reset();
    EXPECT_EQ(NoClipTotals(),
              "0 step(s) through walls, 0 across solid cells, 0 refused by the floor's limits, 0 "
              "out of an invalid cell, 0 refused inside one so far");
    for (int kind : {2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6}) nc_count(kind);
    EXPECT_EQ(NoClipTotals(),
              "1 step(s) through walls, 2 across solid cells, 3 refused by the floor's limits, 4 "
              "out of an invalid cell, 5 refused inside one so far");
    nc_stats_reset();
}

}  // namespace
