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

}  // namespace objects
