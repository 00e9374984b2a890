/*
 * Starts sounds through the sound effect calls and checks the result by reading the 16 request
 * records back from memory. A play call that binds a handle stores the request's number, 1 to 16,
 * in a word, and later volume and stop calls take that number from there. Each test body runs as a
 * lambda inside run(), and most expectations compare the list that busy() gathers. The footstep
 * calls remember the last sound they started, so the order of walk, turn and stop within a test
 * decides what the next call may do.
 */
#include "game/sound/sound.h"
#include "game/system/config.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct Requests : SoundTest {};

// The busy requests as (id, kind) pairs, in slot order.
std::vector<std::pair<i16, u8>> busy() {
    // Slots count from 1, since 0 in a handle word means that no request belongs to it.
    std::vector<std::pair<i16, u8>> out;
    for (i32 h = 1; h <= 16; ++h) {
        const u32 r = request_record(h);
        if (rd8(r + kReqBusy))
            out.emplace_back(static_cast<i16>(rd16(r + kReqId)), rd8(r + kReqKind));
    }
    return out;
}

TEST_F(Requests, IdsOutsideTheTableAreRefusedAndBlankIsOnlyTraced) {
    run([] {
        // The cases sit on both edges of the table: 811 is the last id that plays and 812 the
        // first that is refused. Id 0 stays silent too, although the handle calls further down do
        // accept it.
        const struct {
            i32 id;
            bool plays;
        } cases[] = {{0, false}, {812, false}, {-1, false}, {0x7FFF, false}, {811, true}, {1, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            // Frees the slots of the case before, so that an accepted id fills slots 1, 2 and 3
            // and the bound word must read 3. Without this the old requests would still be in the
            // list and the handle would be another number.
            for (i32 h = 1; h <= 16; ++h) s_stop_sound(h);
            // A mark that differs from both 0 and 3, so an untouched word can be told from one
            // that was cleared or bound.
            wr16(word(0), 0x55);
            SFX_play_sound(c.id);
            SFX_play_sound_at(c.id, 3, 4, 1, -1);
            SFX_play_sound_and_bind_at(c.id, 3, 4, 1, -1, word(0));
            const std::vector<std::pair<i16, u8>> expected =
                c.plays ? std::vector<std::pair<i16, u8>>{{c.id, kRequestUnpositioned},
                                                          {c.id, kRequestPositioned},
                                                          {c.id, kRequestPositioned}}
                        : std::vector<std::pair<i16, u8>>{};
            EXPECT_EQ(busy(), expected);
            EXPECT_EQ(rd16(word(0)), c.plays ? 3 : 0x55);  // a refused id leaves the word alone
        }
        // the handle operations have no blank test: id 0 reaches the sound module
        for (i32 h = 1; h <= 16; ++h) s_stop_sound(h);
        // The slots were just freed, so the request for id 0 takes slot 1 and the word receives
        // that number.
        sfx_play_with_handle(0, word(1));
        EXPECT_EQ(rd16(word(1)), 1);
        // Ids above and below the table must take no slot in the handle calls either. Afterwards
        // word(2) reads 0 and the request of id 0 is the one that remains.
        sfx_play_with_handle(812, word(2));
        sfx_play_bound_to_creature(-5, 1, 1, 0, 0, 3, word(2));
        sfx_play_bound_to_missile(900, 1, 1, 0, 0, 3, word(2));
        EXPECT_EQ(rd16(word(2)), 0);
        EXPECT_EQ(busy().size(), 1u);
    });
}

TEST_F(Requests, VolumeIsCappedAndNeedsAHandle) {
    run([] {
        sfx_play_with_handle(5, word(0));
        const u32 r = request_record(rd16(word(0)));
        // 40000 does not fit a signed 16-bit volume and is held at 0x7FFF, while 1234 is stored as
        // given.
        sfx_request_set_volume(40000, rd16(word(0)));
        EXPECT_EQ(rd16(r + kReqVolume), 0x7FFF);
        sfx_request_set_volume(1234, rd16(word(0)));
        EXPECT_EQ(rd16(r + kReqVolume), 1234);
        // Handles 0 and 17 lie just outside 1 to 16. The volume set before must survive both
        // calls.
        sfx_request_set_volume(99, 0);
        sfx_request_set_volume(99, 17);  // no such request
        EXPECT_EQ(rd16(r + kReqVolume), 1234);
    });
}

// The footstep row: the counted members (not empty, not the companion 13), or wading.
TEST_F(Requests, FootstepRowsFollowThePartyAndWading) {
    run([] {
        // One counted member gives ids 8 to 10, two give 110 to 112, three 113 to 115 and four 116
        // to 118. The party {7, 13} therefore sounds like {7} alone, and a party with no counted
        // member shares the wading ids.
        const struct {
            std::vector<i16> party;
            i16 level, plain, x, y;
            i16 walk, turn, stop;
        } cases[] = {
            {{7, -1, -1, -1}, 0, 0, 5, 5, 8, 9, 10},
            {{7, 13, -1, -1}, 0, 0, 5, 5, 8, 9, 10},
            {{7, 2, -1, -1}, 0, 0, 5, 5, 110, 111, 112},
            {{7, 2, 4, -1}, 0, 0, 5, 5, 113, 114, 115},
            {{7, 2, 4, 5}, 0, 0, 5, 5, 116, 117, 118},
            {{-1, -1, -1, -1}, 0, 0, 5, 5, 59, 58, 57},
            {{7, 2, -1, -1}, 3, 0, 29, 6, 59, 58, 57},   // wading
            {{7, 2, -1, -1}, 3, 0, 27, 6, 110, 111, 112},  // the dry spot
            {{7, 2, -1, -1}, 3, 1, 29, 6, 110, 111, 112},  // the plain switch
            {{7, 2, -1, -1}, 4, 0, 29, 6, 110, 111, 112},
        };
        for (const auto& c : cases) {
            // Party, level, switch and cell are rewritten together for each case, because the id
            // depends on their values at the time of the call.
            for (int m = 0; m < 4; ++m) wr16(party_member_at(m), static_cast<u16>(c.party[m]));
            current_level = c.level;
            level3_plain_switch = c.plain;
            party_cell_x = c.x;
            party_cell_y = c.y;
            EXPECT_EQ(sfx_footstep_id(0), c.walk) << c.x;
            EXPECT_EQ(sfx_footstep_id(1), c.turn);
            EXPECT_EQ(sfx_footstep_id(2), c.stop);
        }
        // Only 0, 1 and 2 name a footstep sound; a number on either side gives 0, the id of no
        // sound.
        EXPECT_EQ(sfx_footstep_id(3), 0);
        EXPECT_EQ(sfx_footstep_id(-1), 0);
    });
}

TEST_F(Requests, WalkingKeepsOneLoopWhoseVolumeFollowsThePartyLevel) {
    run([] {
        sfx_footsteps_walk();
        // Id 8 is the walk sound for one counted member. The test sets no party of its own and
        // relies on the state it starts from.
        ASSERT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{8, kRequestUnpositioned}}));
        const u32 r = request_record(rd16(kFootstepWalk));
        EXPECT_EQ(rd16(r + kReqVolume), 0x7FFF);  // the first step starts at the table volume
        // Indexed by party level: 8000 at level 0, 16000 at level 1 and 25000 from level 2 on.
        const i16 volumes[] = {8000, 16000, 25000, 25000, 25000, 25000};
        // The record address r was taken before the loop. Reading the new volumes through it shows
        // that further walk calls adjust the running request and do not start another.
        for (i16 level = 0; level < 6; ++level) {
            party_level = level;
            sfx_footsteps_walk();
            EXPECT_EQ(rd16(r + kReqVolume), static_cast<u16>(volumes[level])) << level;
        }
        EXPECT_EQ(busy().size(), 1u);
        // This word holds the address of the handle word used last, not a handle or a sound id.
        EXPECT_EQ(rd32(kFootstepLast), kFootstepWalk);
    });
}

TEST_F(Requests, TheStopSoundPlaysOnceAfterAWalkOrATurn) {
    run([] {
        sfx_footsteps_stop();  // right after start-up: silent
        EXPECT_TRUE(busy().empty());
        sfx_footsteps_walk();
        // The first stop ends the loop and starts id 10. The second, made while id 10 still plays,
        // must not add another.
        sfx_footsteps_stop();
        sfx_footsteps_stop();
        EXPECT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{10, kRequestUnpositioned}}));
        EXPECT_EQ(rd16(kFootstepWalk), 0);
        // With its slot free again, a further stop call is still silent. What holds the sound back
        // is the memory of the last sound started, not a busy slot.
        s_stop_sound(rd16(kFootstepStop));  // the stop sound has ended
        sfx_footsteps_stop();
        EXPECT_TRUE(busy().empty());
        sfx_footsteps_turn();
        EXPECT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{9, kRequestUnpositioned}}));
        sfx_footsteps_walk();  // the walk ends the turn sound
        EXPECT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{8, kRequestUnpositioned}}));
        sfx_footsteps_turn();  // the turn ends the loop
        EXPECT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{9, kRequestUnpositioned}}));
    });
}

TEST_F(Requests, TheSilencingEffectMutesWalkAndTurnButNotAPendingStop) {
    run([] {
        sfx_footsteps_walk();
        // Set after the walk has begun, so that a stop is still due. That stop ends the loop and
        // plays id 10, whereas the walk and turn calls after it start nothing.
        wr16(party_member_at(0) + 0x2F3, 1);
        sfx_footsteps_stop();
        EXPECT_EQ(busy(), (std::vector<std::pair<i16, u8>>{{10, kRequestUnpositioned}}));
        s_stop_sound(rd16(kFootstepStop));
        sfx_footsteps_walk();
        sfx_footsteps_turn();
        EXPECT_TRUE(busy().empty());
        sfx_footsteps_stop();  // the last sound started was the stop: nothing
        EXPECT_TRUE(busy().empty());
    });
}

TEST_F(Requests, SoundEffectsOffClearsTheHandleWord) {
    run([] {
        sys::cfg_sfx_on = 0;
        // 9 stands for an old handle. The call must replace it with 0, or a later volume or stop
        // call could act on a request that this word does not own.
        wr16(word(0), 9);
        sfx_play_with_handle(4, word(0));
        EXPECT_EQ(rd16(word(0)), 0);
        sfx_footsteps_walk();
        EXPECT_TRUE(busy().empty());
    });
}

}  // namespace
