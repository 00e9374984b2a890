#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct Bound : SoundTest {};

u16 handle_of(i32 slot) {
    return rd16(bound_slot_record(slot) + 0x14);
}
bool request_busy(u16 handle) {
    return handle && rd8(request_record(handle) + kReqBusy);
}
// Cell x and y of the request that a slot's handle names.
std::pair<i16, i16> request_cell(i32 slot) {
    const u32 r = request_record(handle_of(slot));
    return {static_cast<i16>(rd16(r + kReqX)), static_cast<i16>(rd16(r + kReqY))};
}
// The sound ends on its own: the sound module clears the handle word.
void end_sound(i32 slot) {
    s_stop_sound(handle_of(slot));
}

TEST_F(Bound, TheNearestSourceHoldsTheSound) {
    run([] {
        party_cell_x = 10;
        party_cell_y = 10;
        // squared distances 4 and 9: the farther asks second while the first sounds
        EXPECT_EQ(sfx_bound_play_at(300, 12, 10, 0, 0), 1);
        EXPECT_EQ(sfx_bound_play_at(300, 10, 13, 0, 0), 0);
        EXPECT_EQ(request_cell(1), (std::pair<i16, i16>{12, 10}));
        // the nearer asks: the farther copy stops, the sound restarts there in the same slot
        EXPECT_EQ(sfx_bound_play_at(301, 10, 13, 0, 0), 2);
        const u16 far_handle = handle_of(2);
        EXPECT_EQ(sfx_bound_play_at(301, 11, 10, 2, 3), 2);
        EXPECT_NE(handle_of(2), 0);
        EXPECT_EQ(request_cell(2), (std::pair<i16, i16>{11, 10}));
        EXPECT_EQ(rd32(bound_slot_record(2) + 0x08), 11u);
        EXPECT_EQ(rd32(bound_slot_record(2) + 0x0C), 3u);
        EXPECT_EQ(rd32(bound_slot_record(2) + 0x10), 2u);
        int busy = 0;
        for (i32 h = 1; h <= 16; ++h) busy += rd8(request_record(h) + kReqBusy);
        EXPECT_EQ(busy, 2) << far_handle;
    });
}

TEST_F(Bound, EqualDistanceKeepsTheStoredSourceEvenAfterTheSoundEnded) {
    run([] {
        party_cell_x = 10;
        party_cell_y = 10;
        EXPECT_EQ(sfx_bound_play_at(300, 12, 10, 1, 1), 1);
        EXPECT_EQ(sfx_bound_play_at(300, 8, 10, 0, 0), 0);
        end_sound(1);
        EXPECT_EQ(handle_of(1), 0);
        EXPECT_EQ(sfx_bound_play_at(300, 8, 10, 0, 0), 1);
        EXPECT_EQ(request_cell(1), (std::pair<i16, i16>{12, 10}));
    });
}

TEST_F(Bound, NineIdsAtMostEvenWhenTheirSoundsEnded) {
    run([] {
        for (i32 n = 1; n <= 9; ++n) {
            EXPECT_EQ(sfx_bound_play_at(400 + n, 1, 1, 0, 0), n);
            end_sound(n);
        }
        EXPECT_EQ(sfx_bound_play_at(410, 1, 1, 0, 0), 0);
        sfx_bound_stop_id(405);
        EXPECT_EQ(sfx_bound_play_at(410, 1, 1, 0, 0), 5);
    });
}

TEST_F(Bound, MissileSoundsFollowTheMissile) {
    run([] {
        EXPECT_EQ(sfx_bound_play(77, 4, 5, 1, 2, 12), 1);
        const u32 r = request_record(handle_of(1));
        EXPECT_EQ(rd8(r + kReqKind), kRequestMissile);
        EXPECT_EQ(rd16(r + kReqSource), 12);
    });
}

TEST_F(Bound, StopsClearTheirSlotsAndEndTheSounds) {
    run([] {
        for (i32 n = 1; n <= 3; ++n) sfx_bound_play_at(500 + n, 1, 1, 0, 0);
        const u16 h1 = handle_of(1), h2 = handle_of(2), h3 = handle_of(3);
        sfx_bound_stop_slot(2);
        EXPECT_FALSE(request_busy(h2));
        EXPECT_EQ(rd32(bound_slot_record(2)), 0u);
        sfx_bound_stop_id(999);  // no slot holds it
        EXPECT_TRUE(request_busy(h1));
        sfx_bound_stop_slot(0);
        sfx_bound_stop_slot(10);  // outside the slots: refused
        sfx_bound_stop_slot(-1);
        EXPECT_TRUE(request_busy(h3));
        sfx_bound_stop_all();
        EXPECT_FALSE(request_busy(h1));
        EXPECT_FALSE(request_busy(h3));
        for (i32 n = 0; n < 10; ++n) EXPECT_EQ(rd32(bound_slot_record(n)), 0u);
    });
}

// The reset frees every slot and ends what they still play: a loop left sounding after it
// could never be stopped again, its handle word being gone.
TEST_F(Bound, ResetEndsTheSoundsOfTheSlotsItClears) {
    run([] {
        sfx_bound_play_at(600, 1, 1, 0, 0);
        sfx_bound_play_at(601, 1, 1, 0, 0);
        const u16 a = handle_of(1), b = handle_of(2);
        ASSERT_TRUE(request_busy(a) && request_busy(b));
        sfx_bound_reset();
        EXPECT_FALSE(request_busy(a));
        EXPECT_FALSE(request_busy(b));
        for (i32 n = 0; n < 10; ++n) {
            EXPECT_EQ(rd32(bound_slot_record(n)), 0u);
            EXPECT_EQ(handle_of(n), 0);
        }
        EXPECT_EQ(sfx_bound_play_at(601, 1, 1, 0, 0), 1);
    });
}

TEST_F(Bound, ARefusedRequestLeavesTheSlotReserved) {
    run([] {
        speech_line_flag = 1;
        EXPECT_EQ(sfx_bound_play_at(700, 3, 3, 0, 0), 1);
        EXPECT_EQ(handle_of(1), 0);
        speech_line_flag = 0;
        EXPECT_EQ(sfx_bound_play_at(700, 3, 3, 0, 0), 1);
        EXPECT_NE(handle_of(1), 0);
    });
}

}  // namespace
