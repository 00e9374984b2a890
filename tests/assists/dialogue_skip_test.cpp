#include "assists/hooks/dialogue_skip.h"

#include <gtest/gtest.h>

#include "audio/speech_sync.h"

namespace {

u64 g_now = 1000000000;
u64 test_clock() {
    return g_now;
}

struct DialogueSkip : testing::Test {
    void SetUp() override {
        g_now = 1000000000;
        mb_skip_set_clock(test_clock);
        g_skip_mailbox.word = 0;
        g_skip_mailbox.posted_ns = 0;
        g_skip_mailbox.ended_ns = 0;
    }
    void TearDown() override { mb_skip_set_clock(nullptr); }
};

TEST_F(DialogueSkip, TargetFollowsOptionMenusMoviesAndLines) {
    struct Row {
        int enabled, blocked, movie, eligible, target;
    } rows[] = {
        {0, 0, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, 0, 2}, {1, 0, 0, 1, 1}, {1, 0, 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(mb_skip_target(r.enabled, r.blocked, r.movie, r.eligible), r.target)
            << r.enabled << r.blocked << r.movie << r.eligible;
}

TEST_F(DialogueSkip, ALineIsEligibleWhilePlayingAndForAQuarterSecondAfter) {
    EXPECT_FALSE(mb_skip_dialogue_eligible());  // no line yet
    mb_skip_dialogue_begin();
    EXPECT_EQ(g_skip_mailbox.word.load(), 0x11u);
    EXPECT_TRUE(mb_skip_dialogue_eligible());
    g_now += 5000000000;
    mb_skip_dialogue_end();
    EXPECT_EQ(g_skip_mailbox.word.load(), 0x20u);
    g_now += 249999999;
    EXPECT_TRUE(mb_skip_dialogue_eligible());
    g_now += 1;
    EXPECT_FALSE(mb_skip_dialogue_eligible());
}

TEST_F(DialogueSkip, AFreshPressPostsOnceAndTheReleaseReportsTheSameVerdict) {
    mb_skip_dialogue_begin();
    mb_skip_button_t b{0, 0};
    g_now = 7777;
    EXPECT_EQ(mb_skip_press(&b, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_CONTROLLER), 1);
    EXPECT_EQ(b.down, 1u);
    EXPECT_EQ(g_skip_mailbox.word.load(), 0x11u | 2 << 2 | 2);
    // Held: the same answer, nothing posted again.
    EXPECT_EQ(mb_skip_press(&b, 1, MB_SKIP_TARGET_NONE, MB_SKIP_KEYBOARD), 1);
    u64 posted = 0;
    EXPECT_EQ(mb_skip_take(&posted), 2u);
    EXPECT_EQ(posted, 7777u);
    EXPECT_EQ(g_skip_mailbox.word.load(), 0x11u);
    EXPECT_EQ(mb_skip_take(nullptr), 0u);
    EXPECT_EQ(mb_skip_press(&b, 0, MB_SKIP_TARGET_NONE, MB_SKIP_CONTROLLER), 1);
    EXPECT_EQ(b.down, 0u);
    EXPECT_EQ(b.consumed, 0u);
}

TEST_F(DialogueSkip, NothingIsPostedWithoutAPlayingLineOrOverAPostedSkip) {
    mb_skip_button_t b{0, 0};
    // In the tail after a line: consumed, but nothing to post.
    mb_skip_dialogue_begin();
    mb_skip_dialogue_end();
    EXPECT_EQ(mb_skip_press(&b, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_KEYBOARD), 1);
    EXPECT_EQ(g_skip_mailbox.word.load() & 0xF, 0u);
    mb_skip_press(&b, 0, 0, MB_SKIP_KEYBOARD);
    // A second post while one waits leaves the first one.
    mb_skip_dialogue_begin();
    mb_skip_press(&b, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_KEYBOARD);
    mb_skip_press(&b, 0, 0, MB_SKIP_KEYBOARD);
    mb_skip_button_t pad{0, 0};
    mb_skip_press(&pad, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_CONTROLLER);
    EXPECT_EQ(mb_skip_take(nullptr), 1u);
    // A movie target consumes without touching the mailbox; no target lets the press through.
    mb_skip_button_t m{0, 0}, n{0, 0};
    EXPECT_EQ(mb_skip_press(&m, 1, MB_SKIP_TARGET_MOVIE, MB_SKIP_KEYBOARD), 1);
    EXPECT_EQ(mb_skip_press(&n, 1, MB_SKIP_TARGET_NONE, MB_SKIP_KEYBOARD), 0);
    EXPECT_EQ(mb_skip_take(nullptr), 0u);
}

TEST_F(DialogueSkip, ALineEndDropsAPostedSkip) {
    mb_skip_dialogue_begin();
    mb_skip_button_t b{0, 0};
    mb_skip_press(&b, 1, MB_SKIP_TARGET_DIALOGUE, MB_SKIP_KEYBOARD);
    mb_skip_dialogue_end();
    EXPECT_EQ(mb_skip_take(nullptr), 0u);
}

TEST_F(DialogueSkip, MovieEscapeIsHeldForAtLeast150Milliseconds) {
    mb_skip_movie_t s{0, 0};
    EXPECT_EQ(mb_skip_movie_step(&s, 1, 0, 100), 0);  // not a movie: dropped
    EXPECT_EQ(mb_skip_movie_step(&s, 0, 1, 100), 0);
    EXPECT_EQ(mb_skip_movie_step(&s, 1, 1, 100), 1);
    EXPECT_EQ(mb_skip_movie_step(&s, 1, 1, 100 + 149999999), 0);  // a request while armed
    EXPECT_EQ(mb_skip_movie_step(&s, 0, 1, 100 + 150000000), 2);
    EXPECT_EQ(mb_skip_movie_step(&s, 0, 1, 100 + 150000001), 0);
    // Leaving the movie releases at once.
    EXPECT_EQ(mb_skip_movie_step(&s, 1, 1, 5000), 1);
    EXPECT_EQ(mb_skip_movie_step(&s, 0, 0, 5001), 2);
}

TEST_F(DialogueSkip, SourceNames) {
    EXPECT_STREQ(mb_skip_source_name(1), "keyboard");
    EXPECT_STREQ(mb_skip_source_name(2), "controller");
    EXPECT_STREQ(mb_skip_source_name(0), "none");
    EXPECT_STREQ(mb_skip_source_name(3), "none");
}

TEST_F(DialogueSkip, PlannerTurnsPagesSeeksOrEndsTheLine) {
    // page index, count, start, length, latency, position, line bytes, paused, host playing
    struct Row {
        SkipPlanInput in;
        u32 result, target;
    } rows[] = {
        {{0, 3, 0, 10, 0, 0, 1000000, 1, 0}, 1, 0},      // paused with a page left: paging key
        {{2, 3, 0, 10, 0, 0, 1000000, 1, 0}, 2, 0},      // paused on the last page
        {{0, 3, 0, 10, 0, 0, 1000000, 0, 0}, 2, 0},      // the game's own stream: end the line
        {{2, 3, 0, 10, 0, 0, 1000000, 0, 1}, 2, 0},      // last page
        {{0, 3, 0, 10, 0, 0, 1000000, 0, 1}, 0, 42262},  // 36750 + 5512, evened
        {{0, 3, 0, 10, 1001, 0, 1000000, 0, 1}, 0, 41260},
        {{0, 3, 0, 10, static_cast<u32>(-1), 0, 1000000, 0, 1}, 0, 42262},
        {{0, 3, 0, 10, 0, 50000, 1000000, 0, 1}, 0, 50000},  // never backwards
        {{0, 3, 0, 10, 0, 0, 42262, 0, 1}, 2, 0},            // the target is past the line
    };
    for (const Row& r : rows) {
        u32 target = 0;
        EXPECT_EQ(mb_skip_plan(&r.in, &target), r.result) << r.in.latency_bytes;
        EXPECT_EQ(target, r.target) << r.in.latency_bytes;
    }
}

}  // namespace
