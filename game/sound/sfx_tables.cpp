// The fixed sound tables of game events: blows on creatures and on party members, a member's
// death and personal sounds, spells and their explosions, missiles, thrown items and landing
// objects hitting something, items picked up or put down, and the voices of the fae.
#include "game/sound/sfx_tables.h"

#include "game/crt/rand.h"
#include "game/sound/sound.h"
#include "game/system/hotzones.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;

constexpr i16 kHitSounds[16][5] = {
    {193, 191, 192, 193, 190}, {158, 156, 140, 153, 149}, {230, 176, 175, 174, 145},
    {194, 157, 154, 153, 155}, {188, 185, 184, 187, 186}, {144, 142, 229, 160, 141},
    {0, 0, 0, 0, 0},           {170, 172, 171, 169, 173}, {155, 166, 165, 164, 148},
    {155, 166, 165, 164, 148}, {162, 161, 161, 162, 163}, {209, 208, 207, 222, 211},
    {218, 220, 217, 217, 178}, {200, 203, 202, 0, 0},     {0, 0, 0, 0, 0},
    {152, 175, 174, 0, 0}};

// Strike column pair of each creature kind: 0 = (3,3), 1 = (4,4), 2 = (1,2), 3 = (0,0), 4 = none.
constexpr i8 kStrikeGroup[50] = {0, 1, 0, 0, 0, 4, 3, 3, 2, 0, 2, 3, 2, 2, 2, 2, 2,
                                 2, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 0, 0, 2,
                                 0, 4, 3, 3, 4, 3, 4, 3, 3, 3, 0, 4, 0, 4, 4, 4};
constexpr i8 kStrikeColumns[5][2] = {{3, 3}, {4, 4}, {1, 2}, {0, 0}, {-1, -1}};

constexpr i16 kSpellSounds[33] = {0,   0,   0,   0,   0,   380, 379, 352, 388, 371, 376,
                                  367, 479, 376, 374, 372, 0,   351, 373, 381, 352, 358,
                                  359, 375, 389, 391, 380, 443, 381, 382, 377, 440, 392};

// Thrown hits: columns 1..8 by row (rows 1..16), columns 9..17 alike in every row.
constexpr i16 kThrownLow[16][8] = {
    {27, 28, 344, 325, 30, 31, 325, 325},      {325, 325, 344, 325, 325, 325, 325, 325},
    {344, 344, 344, 344, 184, 183, 344, 360},  {347, 363, 344, 345, 207, 208, 345, 361},
    {171, 171, 184, 207, 175, 176, 350, 366},  {172, 172, 185, 208, 176, 176, 346, 362},
    {418, 419, 344, 418, 418, 419, 418, 419},  {365, 365, 365, 365, 365, 365, 349, 365},
    {0, 0, 0, 0, 0, 0, 0, 0},                  {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},                  {170, 170, 188, 209, 149, 149, 155, 193},
    {169, 169, 187, 153, 174, 174, 193, 190},  {173, 173, 186, 211, 145, 145, 148, 190},
    {365, 365, 365, 365, 365, 365, 349, 365},  {344, 344, 344, 344, 184, 183, 344, 360}};
constexpr i16 kThrownHigh[9] = {487, 447, 486, 365, 365, 365, 365, 360, 428};

constexpr i16 kImpactSounds[17] = {335, 628, 628, 418, 345, 627, 626, 418, 418,
                                   418, 418, 418, 418, 418, 418, 418, 418};

constexpr i16 kFaeSounds[10][4] = {
    {659, 660, 661, 662}, {663, 664, 665, 666}, {667, 668, 669, 670}, {671, 672, 673, 674},
    {675, 676, 677, 678}, {679, 680, 681, 682}, {683, 684, 685, 0},   {686, 687, 688, 689},
    {690, 691, 692, 693}, {694, 695, 696, 697}};

// Two death sounds of each creature kind 0..49.
constexpr i16 kKindDieSounds[50][2] = {
    {573, 573}, {464, 464}, {478, 478}, {792, 793}, {549, 549}, {500, 500}, {520, 520}, {303, 304},
    {46, 405},  {543, 543}, {291, 292}, {466, 466}, {245, 246}, {49, 48},   {303, 304}, {611, 612},
    {64, 64},   {64, 64},   {0, 0},     {64, 64},   {520, 520}, {618, 619}, {570, 570}, {291, 292},
    {61, 61},   {60, 60},   {60, 60},   {60, 60},   {785, 786}, {631, 632}, {803, 803}, {533, 533},
    {0, 0},     {317, 318}, {792, 793}, {739, 739}, {530, 530}, {0, 0},     {0, 0},     {0, 0},
    {0, 0},     {0, 0},     {466, 466}, {0, 0},     {283, 284}, {0, 0},     {797, 798}, {0, 0},
    {618, 619}, {0, 0}};

// Personal sounds (event 0, event 1) of each character id 0..14.
constexpr i16 kCharacterCries[15][2] = {{0, 0},     {283, 284}, {0, 0},     {797, 798}, {0, 0},
                                        {618, 619}, {0, 0},     {247, 248}, {263, 264}, {267, 268},
                                        {613, 268}, {275, 276}, {255, 256}, {0, 0},     {0, 0}};
// The lead member's first personal sound half of the time, whoever the character is.
constexpr i16 kLeadCry = 51;

// Missile hits by item sound class 1..17: near and far.
constexpr i16 kMissileHitSounds[17][2] = {
    {347, 363}, {563, 564}, {344, 360}, {345, 361}, {350, 366}, {346, 362},
    {418, 419}, {349, 365}, {487, 487}, {447, 447}, {486, 486}, {349, 365},
    {349, 365}, {349, 365}, {349, 365}, {344, 360}, {428, 428}};
// Default volume of a missile's hit sound by its hit count 1..4 (later hits stay at 4).
constexpr i16 kMissileHitVolumes[4] = {25000, 7000, 3500, 2000};
constexpr i16 kMaxVolume = 0x7FFF;

// Item types whose missile hits sound in their own way.
constexpr i16 kTypeSilentMissile = 243;  // no sound; its hit ends the flight's height and rise
constexpr i16 kTypeOwnHitSounds = 111;   // one of its three own sounds, 769..771
constexpr i16 kTypeKeepsItsClass = 52;   // of groups 6 and 24, yet never sounds as class 1
constexpr i16 kOwnHitSounds = 769;

// Items picked up and put down by item sound class 0..17.
constexpr i16 kItemSounds[18][2] = {{0, 0},     {398, 397}, {398, 397}, {394, 393}, {35, 36},
                                    {396, 395}, {396, 395}, {35, 36},   {35, 36},   {396, 395},
                                    {35, 36},   {396, 395}, {35, 36},   {35, 36},   {35, 36},
                                    {35, 36},   {329, 330}, {335, 335}};

constexpr i32 kCharacterCompanion = 13;  // the companion from a creature: no hit sounds

// Item type words read here.
constexpr u32 kTypeGroup = 0x02;       // field 2
constexpr u32 kTypeSoundClass = 0x36;  // field 19

// Missile slot words.
enum : u32 {
    kMissileItem = 0x02,
    kMissileHeight = 0x23,
    kMissileRise = 0x27,
    kMissileY = 0x29,
    kMissileX = 0x2B,
    kMissileSubY = 0x2D,
    kMissileSubX = 0x2F,
};

i16 rd_i16(u32 at) {
    return static_cast<i16>(rd16(at));
}
i32 random(i32 n) {
    return sfx_random(n);
}
i32 distance(i16 a, i16 b) {
    return a > b ? a - b : b - a;
}
}  // namespace

i32 sfx_random(i32 n) {
    return crt::rand() % n;
}

void sfx_play_at_member(i32 id, i32 member) {
    using sys::ext::call_at;
    const i16 sub_x = call_at<Watcom, i16>(kPartyMemberOffsetXVa, static_cast<i16>(member));
    const i16 sub_y = call_at<Watcom, i16>(kPartyMemberOffsetYVa, static_cast<i16>(member));
    SFX_play_sound_at(id, party_cell_x, party_cell_y, sub_x, sub_y);
}

u32 sound_entry_at(i32 id) {
    if (id < 0 || id >= kSoundEntryCount) return 0;
    return kSoundTable + static_cast<u32>(id) * kSoundEntrySize;
}

u32 missile_at(i32 slot) {
    if (slot < 0 || slot >= kMissileSlotCount) return 0;
    return kMissileSlots + static_cast<u32>(slot) * kMissileSlotSize;
}

u32 item_type_at(i32 type) {
    if (type < 0 || type >= kItemTypeCount || item_types == 0) return 0;
    return item_types + static_cast<u32>(type) * kItemTypeSize;
}

u32 item_type_of(i32 item) {
    if (item < 0 || item >= kItemInstanceCount) return 0;
    return item_type_at(
        rd_i16(sys::kItemInstances + static_cast<u32>(item) * sys::kItemInstanceSize));
}

i32 sfx_kind_die_sound(i32 kind, i32 n) {
    if (kind < 0 || kind >= 50 || n < 0 || n > 1) return 0;
    return kKindDieSounds[kind][n];
}

i32 sfx_character_cry(i32 character, i32 event) {
    if (character < 0 || character >= 15 || event < 0 || event > 1) return 0;
    return kCharacterCries[character][event];
}

i32 sfx_missile_hit_sound(i32 item_class, bool distant) {
    if (item_class < 1 || item_class > 17) return 0;
    return kMissileHitSounds[item_class - 1][distant ? 1 : 0];
}

i32 sfx_missile_hit_volume(i32 step) {
    return step >= 1 && step <= 4 ? kMissileHitVolumes[step - 1] : 0;
}

i32 sfx_item_sound(i32 item_class, bool put_down) {
    if (item_class < 0 || item_class >= 18) return 0;
    return kItemSounds[item_class][put_down ? 1 : 0];
}

i32 sfx_hit_sound(i32 row, i32 column) {
    if (row < 0 || row >= 16 || column < 0 || column >= 5) return 0;
    return kHitSounds[row][column];
}

i32 sfx_kind_strike_column(i32 kind, i32 mode) {
    if (kind < 0 || kind >= 50 || mode < 0 || mode > 1) return -1;
    return kStrikeColumns[kStrikeGroup[kind]][mode];
}

i32 sfx_spell_sound(i32 spell) {
    return spell >= 0 && spell < 33 ? kSpellSounds[spell] : 0;
}

i32 sfx_thrown_hit_sound(i32 row, i32 item_class) {
    // Rows outside 1..16 and classes outside 1..17 have no sound.
    if (row < 1 || row > 16 || item_class < 1 || item_class > 17) return 0;
    return item_class <= 8 ? kThrownLow[row - 1][item_class - 1] : kThrownHigh[item_class - 9];
}

i32 sfx_impact_sound(i32 item_class) {
    return item_class >= 0 && item_class < 17 ? kImpactSounds[item_class] : 0;
}

void sfx_creature_strike(i32 creature, i32 row, i32 mode) {
    FuncScope f(kSfxCreatureStrikeVa);
    const u32 c = creature_at(creature);
    i32 column = sfx_kind_strike_column(static_cast<i16>(rd16(c)), mode);
    if (static_cast<i16>(rd16(c + 0x30)) == 2) column = 3;
    if (column < 0) return;
    const i32 id = sfx_hit_sound(row, column);
    const i16 x = static_cast<i16>(rd16(c + 0x10)), y = static_cast<i16>(rd16(c + 0x12));
    if (id == 0 || x <= 0 || y <= 0) return;
    SFX_play_sound_at(id, x, y, static_cast<i16>(rd16(c + 0x14)), static_cast<i16>(rd16(c + 0x16)));
}

void sfx_spell(i32 word) {
    FuncScope f(kSfxSpellVa);
    const i32 spell = word & 0x1FF;
    i32 id = sfx_spell_sound(spell);
    if (spell == 7) {
        if (word & 0x4000)
            id += 1;
        else if (word & 0x2000)
            id += 2;
    }
    if (id == 0) {
        s_debug_print(0);  // "SPELL SFX NOT IN TABLE\n"
        return;
    }
    SFX_play_sound(id);
}

void sfx_spell_explosion_at(i32 word, i32 x, i32 y, i32 sub_x, i32 sub_y) {
    FuncScope f(kSfxSpellExplosionAtVa);
    const i32 spell = word & 0x1FF;
    i32 id = spell == 21 ? 355 : spell == 9 ? 368 : spell == 25 ? 390 : 0;
    if (id == 355 || id == 368) {
        if (word & 0x4000) id += 1;
        if (word & 0x2000) id += 2;
    }
    if (id == 0) {
        s_debug_print(0);  // "SPELL EXPLOSION SFX NOT IN TABLE\n"
        return;
    }
    SFX_play_sound_at(id, x, y, sub_x, sub_y);
}

void sfx_thrown_item_hit_at(i32 row, i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x) {
    FuncScope f(kSfxThrownItemHitAtVa);
    SFX_play_sound_at(sfx_thrown_hit_sound(row, item_class), x, y, sub_x, sub_y);
}

void sfx_object_impact_at(i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x) {
    FuncScope f(kSfxObjectImpactAtVa);
    SFX_play_sound_at(sfx_impact_sound(item_class), x, y, sub_x, sub_y);
}

void sfx_faerie_hit(i32 variant, i32 creature, i32 event) {
    FuncScope f(kSfxFaerieHitVa);
    const u32 c = creature_at(creature);
    const i16 x = static_cast<i16>(rd16(c + 0x10)), y = static_cast<i16>(rd16(c + 0x12));
    if (x <= 0 && y <= 0) {
        sfx_creature_stop(creature);
        return;
    }
    i32 id = 0;
    if (variant >= 0 && variant < 10) {
        if (event == 0)
            id = kFaeSounds[variant][random(3)];
        else if (event == 1)
            id = kFaeSounds[variant][3];
    }
    if (id == 0) {
        s_debug_print(0);  // "FAERIE HIT SFX NOT IN TABLE\n"
        return;
    }
    SFX_play_sound_at(id, x, y, static_cast<i16>(rd16(c + 0x14)), static_cast<i16>(rd16(c + 0x16)));
}

void sfx_party_hit(i32 column, i32 row, i32 member) {
    FuncScope f(kSfxPartyHitVa);
    // Rows outside the table and members outside the party are refused like row -1.
    if (member < 0 || member > 3 || row < 0 || row >= 16 || column < 0 || column > 2) return;
    if (rd_i16(party_member_at(member)) == kCharacterCompanion) return;
    sfx_play_at_member(sfx_hit_sound(row, column), member);
}

void sfx_party_member_die(i32 member) {
    FuncScope f(kSfxPartyMemberDieVa);
    if (member < 0 || member > 3) return;
    // The member's creature record, and its kind, must lie inside their tables.
    const i16 slot = rd_i16(party_member_at(member) + 0x11F);
    if (slot < 0 || slot >= kCreatureCount) return;
    const i16 kind = rd_i16(creature_at(slot));
    if (kind < 0 || kind >= 50) return;
    const i32 id = sfx_kind_die_sound(kind, random(2));
    sfx_play_at_member(id, member);
}

void sfx_party_member_cry(i32 event, i32 member) {
    FuncScope f(kSfxPartyMemberCryVa);
    if (member < 0 || member > 3 || event < 0 || event > 1) return;
    // An empty slot (-1) or a character id outside the table has no personal sounds.
    const i16 character = rd_i16(party_member_at(member));
    if (character < 0 || character >= 15) return;
    i32 id = sfx_character_cry(character, event);
    if (member == 0 && event == 0 && random(2) != 0) id = kLeadCry;
    sfx_play_at_member(id, member);
}

void sfx_missile_hit(i32 missile) {
    FuncScope f(kSfxMissileHitVa);
    sfx_missile_hit_level(missile, 1);
}

void sfx_missile_hit_level(i32 missile, i32 step) {
    FuncScope f(kSfxMissileHitLevelVa);
    if (step > 4) step = 4;
    const u32 m = missile_at(missile);
    if (!m) return;
    const i16 item = rd_i16(m + kMissileItem);
    if (item < 0 || item >= kItemInstanceCount) return;
    const i16 type = rd_i16(sys::kItemInstances + static_cast<u32>(item) * sys::kItemInstanceSize);
    if (type == kTypeSilentMissile) {
        wr16(m + kMissileRise, 0);
        wr16(m + kMissileHeight, 0);
        return;
    }
    const u32 t = item_type_at(type);
    if (!t) return;
    const bool distant = distance(rd_i16(m + kMissileY), party_cell_y) +
                             distance(rd_i16(m + kMissileX), party_cell_x) >
                         1;
    i32 item_class = rd_i16(t + kTypeSoundClass);
    const i16 group = rd_i16(t + kTypeGroup);
    if ((group == 6 || group == 24) && type != kTypeKeepsItsClass && random(100) > 77)
        item_class = 1;
    if (item_class == 0) return;
    i32 id = sfx_missile_hit_sound(item_class, distant);
    if (id == 0) {
        s_debug_print(0);  // "MISSILE HITTING SFX NOT IN TABLE\n"
        return;
    }
    if (type == kTypeOwnHitSounds) id = kOwnHitSounds + random(3);
    // A hit count below 1 has no volume step: nothing plays and the entry keeps its volume.
    const i32 volume = sfx_missile_hit_volume(step);
    if (volume == 0) return;
    sfx_set_default_volume(id, volume);
    SFX_play_sound_at(id, rd_i16(m + kMissileX), rd_i16(m + kMissileY), rd_i16(m + kMissileSubX),
                      rd_i16(m + kMissileSubY));
}

void sfx_set_default_volume(i32 id, i32 volume) {
    FuncScope f(kSfxSetDefaultVolumeVa);
    if (volume >= kMaxVolume) volume = kMaxVolume;
    s_debug_print(0);  // "NEW SFX VOLUME IS SET TO %d\n" with the volume
    // Ids outside the sound table are refused: there is no entry to rewrite.
    if (const u32 entry = sound_entry_at(id))
        wr16(entry + kSoundEntryVolume, static_cast<u16>(volume));
}

namespace {
// The item's sound of its class, unpositioned; nothing for an item or class outside the tables.
void play_item_sound(i32 item, bool put_down) {
    const u32 t = item_type_of(item);
    if (!t) return;
    const i16 item_class = rd_i16(t + kTypeSoundClass);
    if (item_class < 0 || item_class >= 18) return;
    SFX_play_sound(sfx_item_sound(item_class, put_down));
}
}  // namespace

void sfx_item_pickup(i32 item) {
    FuncScope f(kSfxItemPickupVa);
    play_item_sound(item, false);
}

void sfx_item_putdown(i32 item) {
    FuncScope f(kSfxItemPutdownVa);
    if (wading_on_level_3()) return;
    play_item_sound(item, true);
}

MB_GUEST_ROUTINE(kSfxCreatureStrikeVa, sfx_creature_strike, Watcom);
MB_GUEST_ROUTINE(kSfxSpellVa, sfx_spell, Watcom);
MB_GUEST_ROUTINE(kSfxSpellExplosionAtVa, sfx_spell_explosion_at, Watcom);
MB_GUEST_ROUTINE(kSfxThrownItemHitAtVa, sfx_thrown_item_hit_at, Watcom);
MB_GUEST_ROUTINE(kSfxObjectImpactAtVa, sfx_object_impact_at, Watcom);
MB_GUEST_ROUTINE(kSfxFaerieHitVa, sfx_faerie_hit, Watcom);
MB_GUEST_ROUTINE(kSfxPartyHitVa, sfx_party_hit, Watcom);
MB_GUEST_ROUTINE(kSfxPartyMemberDieVa, sfx_party_member_die, Watcom);
MB_GUEST_ROUTINE(kSfxPartyMemberCryVa, sfx_party_member_cry, Watcom);
MB_GUEST_ROUTINE(kSfxMissileHitVa, sfx_missile_hit, Watcom);
MB_GUEST_ROUTINE(kSfxMissileHitLevelVa, sfx_missile_hit_level, Watcom);
MB_GUEST_ROUTINE(kSfxSetDefaultVolumeVa, sfx_set_default_volume, Watcom);
MB_GUEST_ROUTINE(kSfxItemPickupVa, sfx_item_pickup, Watcom);
MB_GUEST_ROUTINE(kSfxItemPutdownVa, sfx_item_putdown, Watcom);

}  // namespace sound
