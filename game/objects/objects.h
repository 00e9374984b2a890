// Items and background objects as far as the start-up and the level entry rely on them. Until
// the item modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace objects {

void items_reset();
void items_init();
void item_screen_positions_init();
void item_type_field_set(i32 field, i32 type, i32 value);
void hand_actions_reset_member(i16 member);
void wall_niches_reset();
i32 bgobj_anim_data_load(i32 maze);
void bgobj_level_sprites_update(i32 maze);
void dropped_items_decay_reset();
void bgobjects_reset();

// The speaking creatures of a dialogue line.
constexpr u32 kSpeechActorsBindVa = 0x48EE00;
constexpr u32 kSpeechActorsAnimateVa = 0x48F290;
constexpr u32 kSpeechActorsReleaseVa = 0x48F1E1;
void speech_actors_bind(i32 a0, i32 a1, i32 a2, i32 a3, i32 a4, i32 a5);
void speech_actors_animate(u32 row);
void speech_actors_release();

}  // namespace objects
