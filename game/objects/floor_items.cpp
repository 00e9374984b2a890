// Until the view draws floor items and creatures stand in cells, no floor item is visible and
// nothing blocks the reach.
#include "game/objects/floor_items.h"

#include "runtime/guest/routine.h"

namespace objects {

i16 floor_item_find(i16, i16) {
    mb::guest::FuncScope f(kFloorItemFindVa);
    return -1;
}

i16 floor_reach_blocked(i16, i16, i16) {
    mb::guest::FuncScope f(kFloorReachBlockedVa);
    return 0;
}

void items_mark_changed() {
    mb::guest::FuncScope f(kItemsMarkChangedVa);
    items_changed = 1;
    visible_floor_items = 0;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kFloorItemFindVa, floor_item_find, Watcom);
MB_GUEST_ROUTINE(kFloorReachBlockedVa, floor_reach_blocked, Watcom);
MB_GUEST_ROUTINE(kItemsMarkChangedVa, items_mark_changed, Watcom);

}  // namespace objects
