// What the hot zones of the game view need of the items: the floor item under a screen point,
// the reach test of a creature in the way, and the mark that the view's item layer changed.
#pragma once
#include "runtime/guest/memory_view.h"

namespace objects {

constexpr u32 kFloorItemFindVa = 0x7E700000;
constexpr u32 kFloorReachBlockedVa = 0x46E7F0;
constexpr u32 kItemsMarkChangedVa = 0x46DA40;
constexpr mb::guest::Global<i16> items_changed{0x69C47A};
constexpr mb::guest::Global<i16> visible_floor_items{0x69C47C};

i16 floor_item_find(i16 y, i16 x);
i16 floor_reach_blocked(i16 item, i16 a, i16 b);
void items_mark_changed();

}  // namespace objects
