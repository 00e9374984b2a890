/*
 * Checks which sound id the sfx calls choose from a creature's kind and state, a spell word, an
 * item class or a faerie variant. A test sets up its input, makes the call and compares what
 * take() reads from the request records with what one() builds from the expected id. Since take()
 * also stops each request it reads, a comparison sees just the sounds started since the one
 * before; leaving it out would carry a sound into the next case. In the case tables id 0 means
 * that nothing plays.
 */
#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;
using namespace sound;

struct SfxTables : SoundTest {};

// The default comparison covers all six fields, so a right id at a wrong place fails as well.
struct Played {
    i16 id;
    u8 kind;
    i16 x, y, sub_x, sub_y;
    bool operator==(const Played&) const = default;
};

std::vector<Played> take() {
    std::vector<Played> out;
    for (i32 h = 1; h <= 16; ++h) {
        const u32 r = request_record(h);
        if (!rd8(r + kReqBusy)) continue;
        // The fields are copied before the stop below, which ends the request and frees its slot.
        out.push_back({static_cast<i16>(rd16(r + kReqId)), rd8(r + kReqKind),
                       static_cast<i16>(rd16(r + kReqX)), static_cast<i16>(rd16(r + kReqY)),
                       static_cast<i16>(rd16(r + kReqSubX)), static_cast<i16>(rd16(r + kReqSubY))});
        s_stop_sound(h);
    }
    return out;
}

// What one play of id looks like; none for id 0.
std::vector<Played> one(i16 id, u8 kind, i16 x, i16 y, i16 sub_x, i16 sub_y) {
    if (!id) return {};
    return {{id, kind, x, y, sub_x, sub_y}};
}

void place_creature(i32 slot, i16 kind, i16 x, i16 y, i16 sub_x, i16 sub_y, i16 state) {
    // Writes just the fields that the strike and faerie calls depend on here; the rest of the
    // creature record keeps its contents.
    const u32 c = creature_at(slot);
    wr16(c, static_cast<u16>(kind));
    wr16(c + 0x10, static_cast<u16>(x));
    wr16(c + 0x12, static_cast<u16>(y));
    wr16(c + 0x14, static_cast<u16>(sub_x));
    wr16(c + 0x16, static_cast<u16>(sub_y));
    wr16(c + 0x30, static_cast<u16>(state));
}

TEST_F(SfxTables, CreatureStrikeChoosesTheColumnByKindModeAndState) {
    run([] {
        // State 2 goes before the choice by kind: kind 1 in row 2 moves from 145 to 174. The map
        // begins at 1 in x, so a creature with x 0 is silent although the number is not negative.
        const struct {
            i16 kind, state, x, y;
            i32 row, mode;
            i16 id;  // 0: nothing plays
        } cases[] = {
            {1, 0, 5, 6, 2, 0, 145},    // kind 1: column 4
            {8, 0, 5, 6, 4, 0, 185},    // kind 8, mode 0: column 1
            {8, 0, 5, 6, 4, 1, 184},    // kind 8, mode 1: column 2
            {6, 0, 5, 6, 11, 1, 209},   // column 0
            {0, 0, 5, 6, 12, 0, 217},   // column 3
            {5, 0, 5, 6, 1, 0, 0},      // kind without columns
            {5, 2, 5, 6, 1, 0, 153},    // ... still sounds in state 2, column 3
            {1, 2, 5, 6, 2, 1, 174},    // state 2 overrides column 4
            {0, 0, 5, 6, 13, 0, 0},     // id 0 in the table
            {0, 0, 0, 6, 1, 0, 0},      // off the map in x
            {0, 0, 5, -1, 1, 0, 0},     // off the map in y
            {49, 0, 5, 6, 1, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " row " << c.row);
            // One slot serves all cases, so kind, place and state are written anew each time.
            place_creature(7, c.kind, c.x, c.y, 3, -2, c.state);
            sfx_creature_strike(7, c.row, c.mode);
            EXPECT_EQ(take(), one(c.id, kRequestPositioned, c.x, c.y, 3, -2));
        }
    });
}

TEST_F(SfxTables, SpellsAndExplosionsAddTheirVariantBits) {
    run([] {
        // Spell 7 gives 352, one more with 0x4000 and two more with 0x2000. With both bits it
        // gives 353, so 0x4000 wins. The bits need not act on both sounds: for 21 they leave the
        // spell at 358 and move the explosion from 355 to 358.
        const struct {
            i32 word;
            i16 spell_id, explosion_id;
        } cases[] = {
            {7, 352, 0},           {7 | 0x4000, 353, 0},  {7 | 0x2000, 354, 0},
            {7 | 0x6000, 353, 0},  {21, 358, 355},        {21 | 0x6000, 358, 358},
            {9 | 0x2000, 371, 370}, {25 | 0x4000, 391, 390}, {0x200 | 12, 479, 0},
            {16, 0, 0},            {32, 392, 0},          {0, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.word);
            sfx_spell(c.word);
            EXPECT_EQ(take(), one(c.spell_id, kRequestUnpositioned, 0, 0, 0, 0));
            // The same word goes to both calls, but only the explosion has a place.
            sfx_spell_explosion_at(c.word, 4, 9, -1, 2);
            EXPECT_EQ(take(), one(c.explosion_id, kRequestPositioned, 4, 9, -1, 2));
        }
    });
}

TEST_F(SfxTables, ThrownHitsAndImpactsTakeYBeforeX) {
    run([] {
        // Rows 1 to 16 and classes 1 to 17 are inside the table. Row 9 with class 1 is within both
        // ranges and still silent, because that entry is blank.
        const struct {
            i32 row, item_class;
            i16 id;
        } thrown[] = {{1, 1, 27},  {16, 6, 183}, {3, 6, 183}, {15, 7, 349}, {14, 4, 211},
                      {9, 1, 0},   {5, 9, 487},  {12, 17, 428}, {0, 3, 0},  {17, 3, 0},
                      {4, 0, 0},   {4, 18, 0},   {4, -1, 0}};
        for (const auto& c : thrown) {
            SCOPED_TRACE(testing::Message() << c.row << "," << c.item_class);
            // The arguments 9, 4, 2, -1 must come back as x 4, y 9, sub x -1 and sub y 2. The
            // values differ from one another, so a swap in either pair shows.
            sfx_thrown_item_hit_at(c.row, c.item_class, 9, 4, 2, -1);
            EXPECT_EQ(take(), one(c.id, kRequestPositioned, 4, 9, -1, 2));
        }
        // Class 0 does sound here, with 335, although a thrown item of that class is silent. Class
        // 16 is the last one with a sound.
        const struct {
            i32 item_class;
            i16 id;
        } impacts[] = {{0, 335}, {2, 628}, {3, 418}, {4, 345}, {5, 627}, {6, 626}, {16, 418},
                       {17, 0}, {-1, 0}};
        for (const auto& c : impacts) {
            SCOPED_TRACE(c.item_class);
            sfx_object_impact_at(c.item_class, 9, 4, 2, -1);
            EXPECT_EQ(take(), one(c.id, kRequestPositioned, 4, 9, -1, 2));
        }
    });
}

TEST_F(SfxTables, FaerieHitsPickAVariantVoice) {
    run([] {
        place_creature(3, 20, 7, 8, 1, 1, 0);
        // Event 0 picks among 667 to 669, so only the range is checked in each round; event 1
        // gives the single id 670.
        for (int n = 0; n < 30; ++n) {
            sfx_faerie_hit(2, 3, 0);
            const auto p = take();
            ASSERT_EQ(p.size(), 1u);
            EXPECT_GE(p[0].id, 667);
            EXPECT_LE(p[0].id, 669);
            EXPECT_EQ(p[0].x, 7);
        }
        sfx_faerie_hit(2, 3, 1);
        EXPECT_EQ(take(), one(670, kRequestPositioned, 7, 8, 1, 1));
        // Variant 2 has no sound for event 2, and variants 6 and 10 have none for events that do
        // sound with variant 2.
        for (const auto& [variant, event] : {std::pair{6, 1}, std::pair{2, 2}, std::pair{10, 0}}) {
            sfx_faerie_hit(variant, 3, event);
            EXPECT_TRUE(take().empty()) << variant << "," << event;
        }
        // off the map: the creature's channel is stopped and nothing plays
        take();
        // Gives creature 3 a running sound on one of the four creature channels, so that the next
        // hit has something to stop.
        ASSERT_EQ(sfx_creature_request(2, 3, 30), 1);
        bool owned = false;
        for (i32 c = 0; c < 4; ++c) owned = owned || creature_channel_owner(c) == 3;
        // Without an owned channel at this point, the check after the hit would pass even if
        // nothing had been stopped.
        ASSERT_TRUE(owned);
        place_creature(3, 20, 0, -1, 0, 0, 0);
        // Event 1 sounded for this creature on the map, so its new place is the only reason for
        // silence now.
        sfx_faerie_hit(2, 3, 1);
        for (i32 c = 0; c < 4; ++c) EXPECT_NE(creature_channel_owner(c), 3);
        EXPECT_TRUE(take().empty());
    });
}

}  // namespace
