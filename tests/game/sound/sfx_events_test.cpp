// Party hits, deaths and personal sounds, missile hits and their lasting volumes, and the
// sounds of items picked up and put down.
#include <set>

#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
#include "game/system/hotzones.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct SfxEvents : SoundTest {};

// Column and row differ, so a request with the two swapped does not match.
constexpr i16 kPartyX = 12, kPartyY = 14;
constexpr u32 kTypeTable = 0x00DA0000;  // the test's item type table

std::vector<Request> at_member(i16 id, i32 member) {
    // Silence is an empty list, so quiet cases compare in the same way as the others. Returning
    // here also keeps members such as 4 or -1 from reaching the offset lookups.
    if (!id) return {};
    return {{id, kRequestPositioned, kPartyX, kPartyY, NeighbourAnswers::sub_x(member),
             NeighbourAnswers::sub_y(member)}};
}

// Writes as many slots as characters are given; any further slots keep what they held. A character
// of -1 marks an empty slot.
void set_party(std::initializer_list<i16> characters) {
    i32 m = 0;
    for (const i16 c : characters) wr16(party_member_at(m++), static_cast<u16>(c));
    party_cell_x = kPartyX;
    party_cell_y = kPartyY;
}

// Item n of type t, whose type record has the sound class and field 2 given.
void make_item(i32 item, i16 type, i16 item_class, i16 group = 0) {
    // Set on each call, so a test that clears the table address gets it back with its next item.
    item_types = kTypeTable;
    wr16(sys::kItemInstances + static_cast<u32>(item) * sys::kItemInstanceSize,
         static_cast<u16>(type));
    const u32 t = kTypeTable + static_cast<u32>(type) * kItemTypeSize;
    // Nothing but the group and the sound class is written in the type record. The item itself
    // receives just its type, which leads to that record.
    wr16(t + 0x02, static_cast<u16>(group));
    wr16(t + 0x36, static_cast<u16>(item_class));
}

// Missile slot 5 flying item 30 in cell (x, y) at sub (3, -1).
constexpr i32 kMissile = 5, kItem = 30;
void make_missile(i16 x, i16 y) {
    // In the record y comes before x, for the cell at +0x29 and +0x2B as well as for the offset at
    // +0x2D and +0x2F.
    const u32 m = missile_at(kMissile);
    wr16(m + 0x02, kItem);
    wr16(m + 0x2B, static_cast<u16>(x));
    wr16(m + 0x29, static_cast<u16>(y));
    wr16(m + 0x2F, 3);
    wr16(m + 0x2D, static_cast<u16>(-1));
}

i16 table_volume(i32 id) {
    // Entries are 27 bytes long with the volume at +0x0F, so id 811 is read at 811 * 27 + 15 =
    // 21912 bytes into the table.
    return static_cast<i16>(rd16(kSoundTable + static_cast<u32>(id) * 27 + 0x0F));
}

TEST_F(SfxEvents, PartyHitPlaysTheArmourColumnAtTheMember) {
    run([] {
        NeighbourAnswers answers;
        set_party({7, 5, 13, 2});
        // Column and row pick the id and the member gives the place. Row 15 is the last that
        // plays. Member 2 is character 13, so a pair that would sound for another member stays
        // silent there.
        const struct {
            i32 column, row, member;
            i16 id;  // 0: nothing plays
        } cases[] = {
            {0, 1, 0, 158},  {2, 11, 1, 207},
            {1, 15, 3, 175}, {3, 1, 0, 0},    // a creature's body column
            {-1, 1, 0, 0},   {1, -1, 0, 0},   // no row
            {1, 16, 0, 0},   {1, 100, 3, 0},  // rows outside the table
            {1, 2, 2, 0},                     // the companion, character 13
            {0, 6, 0, 0},                     // id 0 in the table
            {0, 1, 4, 0},    {0, 1, -1, 0},   // no such member
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.column << "," << c.row << "," << c.member);
            sfx_party_hit(c.column, c.row, c.member);
            EXPECT_EQ(requests_taken(), at_member(c.id, c.member));
        }
    });
}

TEST_F(SfxEvents, MemberDeathSoundsComeFromTheMembersCreatureKind) {
    run([] {
        NeighbourAnswers answers;
        set_party({7, 5, -1, -1});
        // The id is found in two steps: the member's record names a creature slot, and the first
        // word of that creature is the kind that picks the sounds. Slot 40 with kind 3 gives 792
        // or 793.
        const struct {
            i16 slot, kind;
            std::set<i16> ids;  // empty: nothing plays
        } cases[] = {
            {40, 3, {792, 793}}, {41, 0, {573}},
            {103, 13, {48, 49}}, {42, 18, {}},  // a kind without death sounds
            {43, 50, {}},                       // kinds outside the table
            {44, -1, {}},        {104, 3, {}},  // creature slots outside the table
            {-1, 3, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot " << c.slot << " kind " << c.kind);
            wr16(party_member_at(1) + 0x11F, static_cast<u16>(c.slot));
            // Slots -1 and 104 have no creature record, so the test must not write a kind for
            // them. Only the member's word holds the bad number.
            if (c.slot >= 0 && c.slot < 104) wr16(creature_at(c.slot), static_cast<u16>(c.kind));
            std::set<i16> heard;
            // Repeated because a kind may have two sounds. If they are equally likely, 40 plays
            // practically always bring both.
            for (int n = 0; n < 40; ++n) {
                sfx_party_member_die(1);
                for (const Request& r : requests_taken()) {
                    // Built from the id that was heard, so it checks kind and place; the set below
                    // checks which ids came up.
                    EXPECT_EQ(r, at_member(r.id, 1).front());
                    heard.insert(r.id);
                }
            }
            EXPECT_EQ(heard, c.ids);
        }
        sfx_party_member_die(4);
        EXPECT_TRUE(requests_taken().empty());
    });
}

TEST_F(SfxEvents, MemberCriesAndTheLeadMembersOwnSound) {
    run([] {
        NeighbourAnswers answers;
        // Id 51 belongs to the first slot with event 0, not to the character. Character 0 gives
        // silence or 51 as member 0 but nothing except silence as member 2.
        const struct {
            i16 character;
            i32 event, member;
            std::set<i16> outcomes;  // 0 stands for silence
        } cases[] = {
            {10, 0, 1, {613}},    {10, 1, 1, {268}},  {1, 1, 3, {284}},
            {7, 0, 0, {247, 51}},  // the lead member, event 0: half of the time 51
            {7, 1, 0, {248}},     {0, 0, 0, {0, 51}},  // 51 even for a character without sounds
            {0, 0, 2, {0}},       {-1, 0, 1, {0}},     // an empty slot
            {15, 1, 1, {0}},                           // a character id outside the table
            {7, 2, 0, {0}},                            // no such event
            {7, 0, 4, {0}},                            // no such member
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.character << "," << c.event << "," << c.member);
            // Fills the slots with a character that has sounds, so a silent case cannot be
            // explained by an empty neighbour. Member 4 has no slot of its own to change, hence
            // the range test below.
            set_party({7, 7, 7, 7});
            if (c.member >= 0 && c.member < 4)
                wr16(party_member_at(c.member), static_cast<u16>(c.character));
            std::set<i16> heard;
            for (int n = 0; n < 40; ++n) {
                sfx_party_member_cry(c.event, c.member);
                const auto taken = requests_taken();
                ASSERT_LE(taken.size(), 1u);
                if (taken.empty()) {
                    // Silence is recorded as outcome 0. This lets a case expect it beside a sound,
                    // as in {0, 51}.
                    heard.insert(0);
                } else {
                    EXPECT_EQ(taken, at_member(taken[0].id, c.member));
                    heard.insert(taken[0].id);
                }
            }
            EXPECT_EQ(heard, c.outcomes);
        }
    });
}

TEST_F(SfxEvents, MissileHitsChooseNearOrFarAndSetTheTableVolume) {
    run([] {
        set_party({7, -1, -1, -1});
        // Own cell and the four cells beside it count as near: class 8 gives 349 there and 365
        // further off. One column plus one row away already counts as far, as if the two distances
        // were added. Steps 1, 2 and 3 set the volume to 25000, 7000 and 3500, and step 4 or more
        // sets 2000.
        const struct {
            i16 item_class, x, y;
            i32 step;
            i16 id, volume;  // id 0: nothing plays
        } cases[] = {
            {8, kPartyX + 2, kPartyY, 3, 365, 3500},      // two cells away
            {8, kPartyX + 1, kPartyY, 1, 349, 25000},     // one cell away
            {8, kPartyX - 1, kPartyY + 1, 2, 365, 7000},  // one away in each direction
            {1, kPartyX, kPartyY, 7, 347, 2000},          // later hits stay at step 4
            {17, kPartyX, kPartyY - 5, 4, 428, 2000},
            {16, kPartyX, kPartyY, 2, 344, 7000},
            {0, kPartyX, kPartyY, 1, 0, 0},   // class 0: no sound
            {18, kPartyX, kPartyY, 1, 0, 0},  // classes outside the table
            {-1, kPartyX, kPartyY, 1, 0, 0},
            {3, kPartyX, kPartyY, 0, 0, 0},  // no volume step below 1
            {3, kPartyX, kPartyY, -2, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "class " << c.item_class << " step " << c.step);
            // 0x1111 is a volume that no step sets. Restoring it for each case shows whether this
            // hit wrote the table, and not an earlier one.
            for (i32 id = 1; id < kSoundEntryCount; ++id) wr16(sound_entry_at(id) + 0x0F, 0x1111);
            make_item(kItem, 20, c.item_class);
            make_missile(c.x, c.y);
            sfx_missile_hit_level(kMissile, c.step);
            if (c.id == 0) {
                EXPECT_TRUE(requests_taken().empty());
                // A refused hit must change no volume either. These ids are samples from hits that
                // do sound.
                for (const i16 id : {344, 347, 349, 363, 365}) EXPECT_EQ(table_volume(id), 0x1111);
                continue;
            }
            // The place is the missile's own cell and offset; the party's cell only decides
            // between near and far.
            const std::vector<Request> want{{c.id, kRequestPositioned, c.x, c.y, 3, -1}};
            EXPECT_EQ(requests_taken(), want);
            EXPECT_EQ(table_volume(c.id), c.volume);
        }
        // a plain hit is the first step
        make_item(kItem, 20, 5);
        make_missile(kPartyX, kPartyY);
        // Class 5 in the party's own cell gives the near id 350, with the volume of step 1.
        sfx_missile_hit(kMissile);
        EXPECT_EQ(requests_taken(),
                  (std::vector<Request>{{350, kRequestPositioned, kPartyX, kPartyY, 3, -1}}));
        EXPECT_EQ(table_volume(350), 25000);
    });
}

TEST_F(SfxEvents, TheTableVolumeFollowsTheLastMissileHitThatUsedTheId) {
    run([] {
        set_party({7, -1, -1, -1});
        make_item(kItem, 20, 8);
        make_missile(kPartyX + 2, kPartyY);
        // The volume is written to the table entry of the id, so it outlasts this hit and applies
        // until something writes that entry again.
        sfx_missile_hit_level(kMissile, 3);
        EXPECT_EQ(table_volume(365), 3500);
        // another id's hits leave the entry alone
        make_item(kItem, 20, 1);
        // The missile is still two cells away, so class 1 uses its far id 363 here and not the
        // near 347.
        sfx_missile_hit_level(kMissile, 4);
        EXPECT_EQ(table_volume(363), 2000);
        EXPECT_EQ(table_volume(365), 3500);
        // the next first hit of the id raises it again
        make_item(kItem, 20, 8);
        // Step 1 after step 3 lifts the entry from 3500 to 25000; the volume does not only fall.
        sfx_missile_hit_level(kMissile, 1);
        EXPECT_EQ(table_volume(365), 25000);
        // Nothing was taken in between, so the requests of the three hits are still there
        // together.
        EXPECT_EQ(requests_taken().size(), 3u);
    });
}

TEST_F(SfxEvents, MissileItemTypesWithSoundsOfTheirOwn) {
    run([] {
        set_party({7, -1, -1, -1});
        // type 243: no sound, and the flight's words +0x23 and +0x27 end
        make_item(kItem, 243, 8);
        make_missile(kPartyX, kPartyY);
        // Both words start nonzero, so reading 0 afterwards proves that the hit cleared them. The
        // item has class 8, which would sound for an ordinary type.
        wr16(missile_at(kMissile) + 0x23, 40);
        wr16(missile_at(kMissile) + 0x27, 0xFFF0);
        sfx_missile_hit_level(kMissile, 1);
        EXPECT_TRUE(requests_taken().empty());
        EXPECT_EQ(rd16(missile_at(kMissile) + 0x23), 0);
        EXPECT_EQ(rd16(missile_at(kMissile) + 0x27), 0);

        // type 111: one of 769..771, at the volume of the step
        make_item(kItem, 111, 3);
        // The type decides before the class does: class 3 plays no part in which ids are heard.
        // With three equally likely ids, 40 hits leave less than one chance in a million of
        // missing one.
        std::set<i16> heard;
        for (int n = 0; n < 40; ++n) {
            sfx_missile_hit_level(kMissile, 2);
            const auto taken = requests_taken();
            ASSERT_EQ(taken.size(), 1u);
            heard.insert(taken[0].id);
            // The volume goes to the id that was picked, so it is looked up by the id heard in
            // this round.
            EXPECT_EQ(table_volume(taken[0].id), 7000);
        }
        EXPECT_EQ(heard, (std::set<i16>{769, 770, 771}));

        // groups 6 and 24 sound as class 1 about 22 times in 100, except type 52
        const struct {
            // The two exceptions separate the conditions: type 52 has the right group but is left
            // out, and type 22 is an ordinary type in another group.
            i16 type, group;
            bool ever_class_1;
        } groups[] = {{20, 6, true}, {21, 24, true}, {52, 6, false}, {22, 5, false}};
        for (const auto& g : groups) {
            SCOPED_TRACE(testing::Message() << "type " << g.type << " group " << g.group);
            // The class is 4, whose near id is 345. Any 347 therefore comes from the switch to
            // class 1.
            make_item(kItem, g.type, 4, g.group);
            int class_1 = 0;
            for (int n = 0; n < 400; ++n) {
                sfx_missile_hit_level(kMissile, 1);
                const auto taken = requests_taken();
                ASSERT_EQ(taken.size(), 1u);
                ASSERT_TRUE(taken[0].id == 345 || taken[0].id == 347) << taken[0].id;
                class_1 += taken[0].id == 347;
            }
            if (g.ever_class_1) {
                // At 22 in 100, 400 hits give about 88. The limits of 40 and 140 are more than
                // five standard deviations away, so chance alone will hardly ever break them.
                EXPECT_GT(class_1, 40);
                EXPECT_LT(class_1, 140);
            } else {
                // A single hit sounding as class 1 is enough to fail here, as no share at all is
                // allowed.
                EXPECT_EQ(class_1, 0);
            }
        }
    });
}

TEST_F(SfxEvents, MissileHitsOutsideTheTablesAreRefused) {
    run([] {
        set_party({7, -1, -1, -1});
        make_item(kItem, 20, 8);
        make_missile(kPartyX, kPartyY);
        // The item and the missile in slot 5 are valid at this point, so the slot number is the
        // only reason for silence. The numbers lie just outside slots 0 to 63.
        for (const i32 slot : {-1, 64}) {
            sfx_missile_hit_level(slot, 1);
            EXPECT_TRUE(requests_taken().empty()) << slot;
        }
        for (const i16 item : {-1, 2000}) {
            // Only the item number in the missile is replaced, with one value on each side of the
            // item table.
            wr16(missile_at(kMissile) + 0x02, static_cast<u16>(item));
            sfx_missile_hit_level(kMissile, 1);
            EXPECT_TRUE(requests_taken().empty()) << item;
        }
        // Puts item 30 back into the missile, which still carries 2000 from the loop. Otherwise
        // the next check would be silent because of the item and not the type.
        make_missile(kPartyX, kPartyY);
        make_item(kItem, 250, 8);  // a type outside the type table
        sfx_missile_hit_level(kMissile, 1);
        EXPECT_TRUE(requests_taken().empty());
        make_item(kItem, 20, 8);
        // Must follow make_item, which sets the address again. The item and its class are valid
        // here, so the missing table is what silences the hit.
        item_types = 0;  // the type table not loaded
        sfx_missile_hit_level(kMissile, 1);
        EXPECT_TRUE(requests_taken().empty());
    });
}

TEST_F(SfxEvents, DefaultVolumeIsCappedAndOnlyWrittenInsideTheTable) {
    run([] {
        // The cap applies before the value is cut to 16 bits: 0x9000 would otherwise read as
        // negative and 0x12345 would turn into 0x2345. Both are stored as 0x7FFF.
        const struct {
            i32 volume;
            i16 stored;
        } cases[] = {{1234, 1234},     {0x7FFE, 0x7FFE},  {0x7FFF, 0x7FFF},
                     {0x9000, 0x7FFF}, {0x12345, 0x7FFF}, {0, 0}};
        for (const auto& c : cases) {
            sfx_set_default_volume(811, c.volume);
            EXPECT_EQ(table_volume(811), c.stored) << c.volume;
        }
        // ids outside the table write nothing: the bytes around the table keep their values
        const u32 before = kSoundTable - kSoundEntrySize + 0x0F;
        const u32 after = kSoundTable + 812 * kSoundEntrySize + 0x0F;
        wr16(before, 0x5A5A);
        wr16(after, 0x5A5A);
        for (const i32 id : {-1, 812, 5000}) sfx_set_default_volume(id, 100);
        EXPECT_EQ(rd16(before), 0x5A5A);
        EXPECT_EQ(rd16(after), 0x5A5A);
        // The last case of the first loop stored 0 for id 811, and the refused ids must not have
        // changed it.
        EXPECT_EQ(table_volume(811), 0);
    });
}

TEST_F(SfxEvents, ItemsSoundByTheirClassWhenPickedUpAndPutDown) {
    run([] {
        set_party({7, -1, -1, -1});
        current_level = 1;
        // Several classes share a pair of sounds, such as 1 and 2 with 398 and 397, while class 17
        // uses 335 both ways.
        const struct {
            i16 item_class, pick_up, put_down;  // 0: nothing plays
        } cases[] = {{1, 398, 397},  {2, 398, 397}, {3, 394, 393}, {4, 35, 36},
                     {5, 396, 395},  {9, 396, 395}, {15, 35, 36},  {16, 329, 330},
                     {17, 335, 335}, {0, 0, 0},    // the table's blank entries
                     {18, 0, 0},     {-1, 0, 0}};  // classes outside the table
        for (const auto& c : cases) {
            SCOPED_TRACE(c.item_class);
            make_item(77, 90, c.item_class);
            sfx_item_pickup(77);
            // These sounds have no place, so the cell and the offset in the request are zero.
            // Taking the requests here keeps the pick-up sound out of the put-down check.
            EXPECT_EQ(
                requests_taken(),
                (c.pick_up ? std::vector<Request>{{c.pick_up, kRequestUnpositioned, 0, 0, 0, 0}}
                           : std::vector<Request>{}));
            sfx_item_putdown(77);
            EXPECT_EQ(
                requests_taken(),
                (c.put_down ? std::vector<Request>{{c.put_down, kRequestUnpositioned, 0, 0, 0, 0}}
                            : std::vector<Request>{}));
        }
        // An item number outside the table must stay silent in both directions.
        for (const i32 item : {-1, 2000}) {
            sfx_item_pickup(item);
            sfx_item_putdown(item);
            EXPECT_TRUE(requests_taken().empty()) << item;
        }
    });
}

TEST_F(SfxEvents, PuttingDownIsSilentWhileWadingOnLevel3) {
    run([] {
        set_party({7, -1, -1, -1});
        // Class 3 has a sound both ways, 394 and 393, so silence in the first case can only come
        // from the wading test.
        make_item(77, 90, 3);
        // Each later case changes one condition of the first: the cell, the switch or the level.
        // Any one of these brings the put-down sound back.
        const struct {
            i16 level, plain_switch, x, y;
            bool put_down_heard;
        } cases[] = {
            {3, 0, 29, 6, false},  // wading
            {3, 0, 27, 6, true},   // the dry spot
            {3, 1, 29, 6, true},   // the plain switched
            {4, 0, 29, 6, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.level << "," << c.plain_switch << "," << c.x);
            current_level = c.level;
            level3_plain_switch = c.plain_switch;
            party_cell_x = c.x;
            party_cell_y = c.y;
            sfx_item_pickup(77);
            // Picking up is heard in each case, also while wading; the silence concerns putting
            // down alone.
            EXPECT_EQ(requests_taken(),
                      (std::vector<Request>{{394, kRequestUnpositioned, 0, 0, 0, 0}}));
            sfx_item_putdown(77);
            EXPECT_EQ(requests_taken().size(), c.put_down_heard ? 1u : 0u);
        }
    });
}

}  // namespace
