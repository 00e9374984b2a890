// The fixed sound tables of game events: blows on creatures, spells and their explosions,
// thrown items and landing objects, and the voices of the fae.
#include "game/crt/rand.h"
#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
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

i32 random(i32 n) {
    return crt::rand() % n;
}
}  // namespace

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

MB_GUEST_ROUTINE(kSfxCreatureStrikeVa, sfx_creature_strike, Watcom);
MB_GUEST_ROUTINE(kSfxSpellVa, sfx_spell, Watcom);
MB_GUEST_ROUTINE(kSfxSpellExplosionAtVa, sfx_spell_explosion_at, Watcom);
MB_GUEST_ROUTINE(kSfxThrownItemHitAtVa, sfx_thrown_item_hit_at, Watcom);
MB_GUEST_ROUTINE(kSfxObjectImpactAtVa, sfx_object_impact_at, Watcom);
MB_GUEST_ROUTINE(kSfxFaerieHitVa, sfx_faerie_hit, Watcom);

}  // namespace sound
