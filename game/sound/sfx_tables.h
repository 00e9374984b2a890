// The fixed sound tables of game events and the operations that play from them.
#pragma once
#include "game/sound/sound_addresses.h"
#include "runtime/guest/memory_view.h"

namespace sound {

enum : u32 {
    kSfxCreatureStrikeVa = routine_va(60),
    kSfxSpellVa = 0x484D5E,
    kSfxSpellExplosionAtVa = routine_va(62),
    kSfxThrownItemHitAtVa = 0x485041,
    kSfxObjectImpactAtVa = 0x48522C,
    kSfxFaerieHitVa = 0x485264,
    kSfxPartyHitVa = 0x484C0B,
    kSfxPartyMemberDieVa = routine_va(67),
    kSfxPartyMemberCryVa = 0x484CE8,
    kSfxMissileHitVa = routine_va(69),
    kSfxMissileHitLevelVa = routine_va(70),
    kSfxSetDefaultVolumeVa = routine_va(71),
    kSfxItemPickupVa = 0x48507D,
    kSfxItemPutdownVa = 0x4850BA,
    kSfxBackgroundScheduleVa = routine_va(74),
    kSfxBackgroundTickVa = routine_va(75),
    kSfxBackgroundPlayVa = routine_va(76),
};

// Routines of other modules the tables call, at their own guest addresses.
enum : u32 {
    kTimerStartVa = 0x429731,          // (period in frames, callback index, flag) -> slot
    kPartyMemberOffsetXVa = 0x4730DF,  // (member) -> sub x of the member's place
    kPartyMemberOffsetYVa = 0x47320B,  // (member) -> sub y
};

// Records of other modules the tables read.
constexpr u32 kSoundTable = 0x4E6120;  // the sound module's 812 entries
constexpr u32 kSoundEntrySize = 27;
constexpr u32 kSoundEntryVolume = 0x0F;
constexpr i32 kSoundEntryCount = 812;
u32 sound_entry_at(i32 id);  // 0 outside 0..811

constexpr u32 kMissileSlots = 0x6980F0;
constexpr u32 kMissileSlotSize = 102;
constexpr i32 kMissileSlotCount = 64;
u32 missile_at(i32 slot);  // 0 outside 0..63

constexpr i32 kItemInstanceCount = 2000;  // records of the item table (game/system/hotzones.h)
constexpr mb::guest::Global<u32> item_types{0x69A170};  // the loaded item type table
constexpr u32 kItemTypeSize = 56;
constexpr i32 kItemTypeCount = 250;
// The type record of an item, 0 when the item or its type is outside the tables.
u32 item_type_of(i32 item);
u32 item_type_at(i32 type);  // 0 outside 0..249 or before the table is loaded

constexpr mb::guest::Global<i16> pause_word{0x69C52C};
constexpr i32 kCreatureCount = 104;

// The background sound timer's callback index in the game's timer callback table.
constexpr i32 kBackgroundTimerCallback = 6;

// Random(n): the game's random generator modulo n.
i32 sfx_random(i32 n);
// Plays id at the party's cell, at the place of the member (0..3) inside it.
void sfx_play_at_member(i32 id, i32 member);

// Table look-ups (0 or -1 outside the tables).
i32 sfx_hit_sound(i32 row, i32 column);
i32 sfx_kind_strike_column(i32 kind, i32 mode);
i32 sfx_spell_sound(i32 spell);
i32 sfx_thrown_hit_sound(i32 row, i32 item_class);
i32 sfx_impact_sound(i32 item_class);
i32 sfx_kind_die_sound(i32 kind, i32 n);
i32 sfx_character_cry(i32 character, i32 event);
i32 sfx_missile_hit_sound(i32 item_class, bool distant);
i32 sfx_missile_hit_volume(i32 step);  // 0 outside 1..4
i32 sfx_item_sound(i32 item_class, bool put_down);
i32 sfx_background_sound(i32 level, i32 n);

void sfx_creature_strike(i32 creature, i32 row, i32 mode);
void sfx_spell(i32 word);
void sfx_spell_explosion_at(i32 word, i32 x, i32 y, i32 sub_x, i32 sub_y);
// Positions with y before x.
void sfx_thrown_item_hit_at(i32 row, i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x);
void sfx_object_impact_at(i32 item_class, i32 y, i32 x, i32 sub_y, i32 sub_x);
void sfx_faerie_hit(i32 variant, i32 creature, i32 event);
void sfx_party_hit(i32 column, i32 row, i32 member);
void sfx_party_member_die(i32 member);
void sfx_party_member_cry(i32 event, i32 member);
void sfx_missile_hit(i32 missile);
void sfx_missile_hit_level(i32 missile, i32 step);
void sfx_set_default_volume(i32 id, i32 volume);
void sfx_item_pickup(i32 item);
void sfx_item_putdown(i32 item);

// Random background sounds: one game timer at a time, from the start-up on.
void sfx_background_schedule();
i32 sfx_background_tick();
void sfx_background_play();

}  // namespace sound
