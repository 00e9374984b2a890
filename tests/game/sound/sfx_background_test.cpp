// The background sound timer: one flag-0 game timer of 360..1799 frames at a time, and the
// level's background sounds played at the lead member while the ambience flag is open.
#include <set>

#include "game/loop/main_loop.h"
#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct SfxBackground : SoundTest {};

// A copy of one timer record. Changing it does not change the table in memory.
struct Timer {
    i16 active, keep_running;
    u32 period;
    i32 remaining;
    i8 callback;
};
Timer timer(i32 slot) {
    // Slots count from 0 here, unlike request handles. The values below are listed in the order of
    // the struct's fields, so reordering the fields would mix them up.
    const u32 t = loop::kGameTimers + static_cast<u32>(slot) * loop::kGameTimerSize;
    return {static_cast<i16>(rd16(t)), static_cast<i16>(rd16(t + 2)), rd32(t + 4),
            static_cast<i32>(rd32(t + 8)), static_cast<i8>(rd8(t + 12))};
}
void clear_timers() {
    // Clears whole records byte by byte, so a callback or period left by an earlier call cannot
    // pass for a new one.
    for (u32 i = 0; i < loop::kGameTimerCount * loop::kGameTimerSize; ++i)
        wr8(loop::kGameTimers + i, 0);
}
i32 active_timers() {
    i32 n = 0;
    // Any nonzero first word counts as one active timer, whatever its value.
    for (i32 s = 0; s < loop::kGameTimerCount; ++s) n += timer(s).active != 0;
    return n;
}

TEST_F(SfxBackground, ScheduleStartsOneFlag0TimerOf360To1799Frames) {
    run([] {
        // The start values lie beyond both ends, so the first period drawn replaces them both.
        u32 shortest = ~0u, longest = 0;
        for (int n = 0; n < 300; ++n) {
            // Each call takes a free slot. Without clearing, the next timer would land in slot 1
            // while the checks keep reading slot 0.
            clear_timers();
            if (n == 0)
                background_sound_schedule();  // the start-up's call
            else
                sfx_background_schedule();
            const Timer t = timer(0);
            ASSERT_EQ(t.active, 1);
            EXPECT_EQ(t.keep_running, 0);
            EXPECT_EQ(t.callback, kBackgroundTimerCallback);
            // A fresh timer has its full period left to run.
            EXPECT_EQ(static_cast<u32>(t.remaining), t.period);
            ASSERT_GE(t.period, 360u);
            ASSERT_LE(t.period, 1799u);
            shortest = std::min(shortest, t.period);
            longest = std::max(longest, t.period);
            EXPECT_EQ(active_timers(), 1);
        }
        // The range has 1440 values and 60 of them are below 420. If the draws are even, 300 draws
        // miss that part about three times in a million. A range narrowed at either end would pass
        // the bounds above but fail here.
        EXPECT_LT(shortest, 420u);
        EXPECT_GT(longest, 1740u);
        // the next free slot when the first ones are busy
        clear_timers();
        // Setting the first word alone is enough to make slot 0 count as busy, so the new timer
        // must go to slot 1.
        wr16(loop::kGameTimers, 1);
        sfx_background_schedule();
        EXPECT_EQ(timer(1).callback, kBackgroundTimerCallback);
        EXPECT_EQ(timer(1).active, 1);
        // with all ten slots busy no timer starts and nothing past the table is written
        for (i32 slot = 0; slot < loop::kGameTimerCount; ++slot)
            wr16(loop::kGameTimers + static_cast<u32>(slot) * loop::kGameTimerSize, 1);
        // The first address behind the table. A timer written to an eleventh slot would overwrite
        // the 0xA5 bytes placed there.
        const u32 past = loop::kGameTimers + loop::kGameTimerCount * loop::kGameTimerSize;
        for (u32 i = 0; i < loop::kGameTimerSize; ++i) wr8(past + i, 0xA5);
        sfx_background_schedule();
        for (u32 i = 0; i < loop::kGameTimerSize; ++i) EXPECT_EQ(rd8(past + i), 0xA5) << i;
        // The busy slots had only their first word set, so a callback other than 0 here would mean
        // that the last slot was overwritten.
        EXPECT_EQ(timer(9).callback, 0);
    });
}

TEST_F(SfxBackground, TickPlaysAndStartsTheNextTimer) {
    run([] {
        NeighbourAnswers answers;
        party_cell_x = 9;
        party_cell_y = 4;
        current_level = 2;
        pause_word = 0;
        // closed ambience flag: the timer keeps firing and nothing plays
        for (int n = 0; n < 5; ++n) {
            // Each tick starts a new timer, so the table is emptied first to keep the count at one
            // per round.
            clear_timers();
            EXPECT_EQ(sfx_background_tick(), 1);
            EXPECT_TRUE(requests_taken().empty());
            EXPECT_EQ(active_timers(), 1);
            EXPECT_EQ(timer(0).callback, kBackgroundTimerCallback);
        }
        answers.set_ambience(1);
        clear_timers();
        EXPECT_EQ(sfx_background_tick(), 1);
        // The request must carry the party's column 9, and the tick must start the next timer just
        // as it did while the flag was closed.
        const auto taken = requests_taken();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].x, 9);
        EXPECT_EQ(active_timers(), 1);
    });
}

TEST_F(SfxBackground, PlaysOneOfTheLevelsSoundsAtTheLeadMember) {
    run([] {
        NeighbourAnswers answers;
        answers.set_ambience(1);
        party_cell_x = 9;
        party_cell_y = 4;
        pause_word = 0;
        const struct {
            i16 level;
            std::set<i16> ids;  // empty: nothing plays
        } cases[] = {
            {1, {602, 603, 604, 605, 606, 735, 740}},
            {8, {604, 733, 735, 740, 763, 765, 766}},
            {15, {602, 603, 604, 605, 606, 735, 741}},
            {20, {604, 733, 734, 735, 754, 755, 763}},
            {22, {604, 733, 734, 735, 754, 763}},
            {0, {}},   // a level without background sounds
            {23, {}},  // levels outside the table
            {-1, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.level);
            current_level = c.level;
            std::set<i16> heard;
            // Seven sounds in 120 plays leave hardly any chance of missing one, if the choice is
            // even: about one in a hundred million for a given id.
            for (int n = 0; n < 120; ++n) {
                sfx_background_play();
                for (const Request& r : requests_taken()) {
                    // The expected request borrows the id just heard, so this line checks the
                    // kind, the cell and the offset. The id itself is judged by the set below.
                    EXPECT_EQ(r, (Request{r.id, kRequestPositioned, 9, 4,
                                          NeighbourAnswers::sub_x(0), NeighbourAnswers::sub_y(0)}));
                    heard.insert(r.id);
                }
            }
            // Comparing sets works both ways: an id that does not belong to the level fails, and
            // so does one that was never heard. For a silent level both sets are empty.
            EXPECT_EQ(heard, c.ids);
        }
    });
}

TEST_F(SfxBackground, NothingPlaysWhilePausedOrWithTheAmbienceFlagClosed) {
    run([] {
        NeighbourAnswers answers;
        current_level = 1;
        // Both words are tested for being nonzero and not for the value 1: ambience 2 counts as
        // open, and pause 2 silences just as pause 1 does.
        const struct {
            i32 ambience;
            i16 pause;
            bool heard;
        } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}, {1, 2, false}, {2, 0, true}};
        for (const auto& c : cases) {
            answers.set_ambience(c.ambience);
            pause_word = c.pause;
            sfx_background_play();
            EXPECT_EQ(requests_taken().size(), c.heard ? 1u : 0u) << c.ambience << "," << c.pause;
        }
    });
}

}  // namespace
