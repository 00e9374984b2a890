/*
 * Checks how creatures share four sound channels. A test places creatures in game memory, requests
 * an event for them (0 turn, 1 stop, 2 walk), and then reads the channel handles, their owners and
 * the request records to see who got a channel. The outcome depends on the creature's kind, its
 * sound class, its cell and what it is already playing, so the order of the requests matters. The
 * remaining tests cover the choice of sound numbers and two bounded counters.
 */
#include <algorithm>

#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct Creatures : SoundTest {};

// A creature of a kind at a cell, its kind's class set.
void place(i32 slot, i16 kind, i16 x, i16 y, i16 sound_class) {
    const u32 c = creature_at(slot);
    wr16(c, static_cast<u16>(kind));
    wr16(c + 0x10, static_cast<u16>(x));
    wr16(c + 0x12, static_cast<u16>(y));
    // The class is stored with the kind, not with the creature, so placing a second creature of
    // the same kind changes the class of the first one too.
    wr16(creature_kind_at(kind) + 0x23, static_cast<u16>(sound_class));
}
u16 handle(i32 channel) {
    return rd16(creature_channel(channel));
}
std::vector<i32> owners() {
    std::vector<i32> out;
    // A handle of 0 means a silent channel. Its owner is not read, and -9 is listed in its place.
    for (i32 c = 0; c < 4; ++c) out.push_back(handle(c) ? creature_channel_owner(c) : -9);
    return out;
}

TEST_F(Creatures, ChannelRangesFollowTheSoundClass) {
    run([] {
        place(1, 8, 5, 5, 1);    // class 1: channels 0..1
        place(2, 4, 5, 5, 1);
        place(3, 5, 5, 5, 1);    // a third class-1 creature finds both taken
        place(4, 2, 5, 5, 2);    // class 2: channels 2..3
        place(5, 18, 5, 5, 2);   // kind 18: channels 0..1 whatever its class
        EXPECT_EQ(sfx_creature_request(2, 1, 0), 1);
        EXPECT_EQ(sfx_creature_request(2, 2, 0), 1);
        EXPECT_EQ(sfx_creature_request(2, 3, 0), 0);
        // Creature 5 is refused although channels 2 and 3 are still free: its kind limits it to 0
        // and 1, which creatures 1 and 2 hold. Creature 4 can then take channel 2.
        EXPECT_EQ(sfx_creature_request(2, 5, 0), 0);
        EXPECT_EQ(sfx_creature_request(2, 4, 0), 1);
        EXPECT_EQ(owners(), (std::vector<i32>{1, 2, 4, -9}));
        // the walk of a creature that still sounds leaves its loop alone
        const u16 h = handle(0);
        // The result 0 alone could also mean that the loop was ended, so the unchanged handle is
        // needed to show that it plays on.
        EXPECT_EQ(sfx_creature_request(2, 1, 0), 0);
        EXPECT_EQ(handle(0), h);
        // the sound follows the creature
        EXPECT_EQ(rd8(request_record(handle(2)) + kReqKind), kRequestCreature);
        EXPECT_EQ(rd16(request_record(handle(2)) + kReqSource), 4);
        EXPECT_EQ(rd16(request_record(handle(2)) + kReqId), 119);
    });
}

TEST_F(Creatures, AStopSoundOnlyFollowsAWalk) {
    run([] {
        place(1, 0, 5, 5, 0);
        EXPECT_EQ(sfx_creature_request(0, 1, 0), 1);  // turn
        // The refused stop request still ends the turn sound, which leaves all four channels
        // silent.
        EXPECT_EQ(sfx_creature_request(1, 1, 0), 0);  // stop after a turn: silence
        EXPECT_EQ(owners(), (std::vector<i32>{-9, -9, -9, -9}));
        EXPECT_EQ(sfx_creature_request(2, 1, 0), 1);  // walk
        EXPECT_EQ(sfx_creature_request(1, 1, 0), 1);  // the loop stops, the stop sound plays
        EXPECT_EQ(rd16(request_record(handle(0)) + kReqId), 100);
    });
}

TEST_F(Creatures, OffTheMapMeansBothCellsZeroOrLess) {
    run([] {
        // One coordinate above zero is enough: (0, 5) is on the map and gets its sound, while (0,
        // 0) does not.
        place(1, 0, 0, 5, 0);
        EXPECT_EQ(sfx_creature_request(2, 1, 0), 1);
        place(2, 0, 0, 0, 0);
        EXPECT_EQ(sfx_creature_request(2, 2, 0), 0);
        EXPECT_EQ(sfx_creature_play(50, 2), 0);
        EXPECT_EQ(sfx_creature_play(0, 1), 0);  // and the creature's channel is stopped
        EXPECT_EQ(owners(), (std::vector<i32>{-9, -9, -9, -9}));
    });
}

TEST_F(Creatures, StoppingACreatureLeavesOtherOwnersAlone) {
    run([] {
        place(1, 0, 5, 5, 0);
        place(2, 0, 6, 5, 0);
        sfx_creature_request(2, 1, 0);
        sfx_creature_request(2, 2, 0);
        sfx_creature_stop(7);  // owns nothing
        EXPECT_EQ(owners(), (std::vector<i32>{1, 2, -9, -9}));
        // Channel 0 falls silent and creature 2 stays on channel 1; the channels do not move up.
        sfx_creature_stop(1);
        EXPECT_EQ(owners(), (std::vector<i32>{-9, 2, -9, -9}));
        sfx_creature_channels_stop_all();
        EXPECT_EQ(owners(), (std::vector<i32>{-9, -9, -9, -9}));
    });
}

TEST_F(Creatures, EventSoundsComeFromTheKindTableOrItsVariants) {
    run([] {
        const struct {
            i16 kind, level, plain;
            i32 event;
            std::vector<i32> allowed;
        } cases[] = {
            {0, 0, 0, 2, {98}},
            {31, 0, 0, 0, {0}},
            {8, 0, 0, 2, {74}},
            {8, 3, 0, 0, {130}},
            {11, 3, 0, 2, {80, 81, 82, 83}},
            {1, 0, 0, 0, {492, 491, 77}},
            {24, 3, 1, 2, {86, 87}},
            {49, 0, 0, 1, {513}},
        };
        for (const auto& c : cases) {
            place(1, c.kind, 5, 5, 0);
            current_level = c.level;
            level3_plain_switch = c.plain;
            // Where several variants are permitted the result may differ between calls, so it is
            // drawn repeatedly and tested for membership. This does not show that each variant
            // comes up.
            for (int i = 0; i < 20; ++i) {
                const i32 id = sfx_creature_event_sound(c.event, 1);
                EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), id), c.allowed.end())
                    << c.kind << " gave " << id;
            }
        }
        place(1, 50, 5, 5, 0);  // outside the tables: no sound, no channel
        EXPECT_EQ(sfx_creature_event_sound(2, 1), 0);
        EXPECT_EQ(sfx_creature_request(2, 1, 0), 0);
        place(1, 0, 5, 5, 0);
        // The events run from 0 to 2, so 3 gives no sound even for a valid kind.
        EXPECT_EQ(sfx_creature_event_sound(3, 1), 0);
    });
}

TEST_F(Creatures, BusyCountersStayWithinZeroAndTwentyFive) {
    run([] {
        // Thirty steps pass the limit, and the next call must still return 25. The counters return
        // their value after the change.
        for (int i = 0; i < 30; ++i) busy_counter_inc();
        EXPECT_EQ(busy_counter_inc(), 25);
        for (int i = 0; i < 30; ++i) busy_counter2_dec();
        EXPECT_EQ(busy_counter2_dec(), 0);
        EXPECT_EQ(busy_counter2_inc(), 1);
        EXPECT_EQ(busy_counter2_get(), 1);
        // The first counter goes from 25 to 24, so the steps of the second one in between did not
        // touch it.
        EXPECT_EQ(busy_counter_dec(), 24);
    });
}

}  // namespace
