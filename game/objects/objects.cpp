/*
 * Lets callers run their item and background-object steps without any effect on state; five of
 * these routines can also be reached at guest addresses.
 */
#include "game/objects/objects.h"

#include "runtime/guest/routine.h"

namespace objects {

void items_reset() {}
void items_init() {}
void item_screen_positions_init() {}
void item_type_field_set(i32, i32, i32) {}
void hand_actions_reset_member(i16) {}
void wall_niches_reset() {}
// Reports 1 for whatever maze is asked for, though nothing is loaded.
i32 bgobj_anim_data_load(i32) {
    return 1;
}
void bgobj_level_sprites_update(i32) {}
void dropped_items_decay_reset() {}
void bgobjects_reset() {}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x46EF30, item_type_field_set, Watcom);
MB_GUEST_ROUTINE(0x42F232, hand_actions_reset_member, Watcom);
MB_GUEST_ROUTINE(0x49CC94, wall_niches_reset, Watcom);
MB_GUEST_ROUTINE(0x402260, bgobj_anim_data_load, Watcom);
MB_GUEST_ROUTINE(0x48E3E5, dropped_items_decay_reset, Watcom);

}  // namespace objects
