// The fixed sound tables of game events and the operations that play from them.
#pragma once
#include "game/sound/sound_addresses.h"

namespace sound {

enum : u32 {
    kSfxCreatureStrikeVa = routine_va(60),
    kSfxSpellVa = routine_va(61),
    kSfxSpellExplosionAtVa = routine_va(62),
    kSfxThrownItemHitAtVa = routine_va(63),
    kSfxObjectImpactAtVa = routine_va(64),
    kSfxFaerieHitVa = routine_va(65),
};

// Table look-ups (0 or -1 outside the tables).
i32 sfx_hit_sound(i32 row, i32 column);
i32 sfx_kind_strike_column(i32 kind, i32 mode);
i32 sfx_spell_sound(i32 spell);
i32 sfx_thrown_hit_sound(i32 row, i32 item_class);
i32 sfx_impact_sound(i32 item_class);

void sfx_creature_strike(i32 creature, i32 row, i32 mode);
void sfx_spell(i32 word);
void sfx_spell_explosion_at(i32 word, i32 x, i32 y, i32 sub_x, i32 sub_y);
// Positions with y before x.
void sfx_thrown_item_hit_at(i32 row, i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x);
void sfx_object_impact_at(i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x);
void sfx_faerie_hit(i32 variant, i32 creature, i32 event);

}  // namespace sound
