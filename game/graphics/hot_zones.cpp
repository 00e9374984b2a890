/*
 * Finds the zone under the cursor's hot point and shapes the cursor for it. The hover scans the
 * zone table from the front and selects the first active zone that contains the point and passes
 * the tests of its click code. Selecting stores the zone number and click code, then has the
 * cursor shape worked out from that zone's record. The reset rebuilds the table from the built-in
 * records and lays the three saved zones over numbers 2 to 4, so hotzones_init or
 * hotzone_save_three has to fill those copies first. Zones are addressed by fixed numbers, which
 * ties the code to the order of the built-in table.
 */
#include "game/graphics/hot_zones.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "game/graphics/cursor.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/mouse_handler.h"
#include "game/objects/floor_items.h"
#include "game/system/guest_frame.h"
#include "game/system/hotzones.h"
#include "game/system/neighbours.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;
using sys::HotZone;

constexpr u32 kHoverVa = 0x4695B9;
constexpr u32 kShapeVa = 0x46A129;
constexpr u32 kFloorItemAtVa = 0x469EBA;
constexpr u32 kInitVa = kRoutineBase + 16 * 170;
constexpr u32 kSaveVa = 0x469F13;
constexpr u32 kRestoreVa = 0x469F67;
constexpr u32 kResetVa = 0x46984C;

// Routines of other modules, at their guest addresses.
constexpr u32 kStorageSameVa = 0x499A90;
constexpr u32 kHealthPercentVa = 0x45AF9F;
constexpr u32 kBodyViewTrackVa = 0x43A134;
constexpr u32 kRvmZonesVa = 0x477D35;
constexpr u32 kNpcZoneSaveVa = 0x42B9C3;
constexpr u32 kNpcZoneRestoreVa = 0x42BA00;

constexpr Global<i16> screen_mode{0x69C478};
constexpr Global<i16> cursor_mode{kCursorMode};
constexpr Global<i16> view_frame_counter{sys::cursor_anim_position.address()};
constexpr Global<i16> cursor_frame_number{kCursorFrameNumber};
constexpr Global<u8> cursor_tint{kCursorTint};
constexpr Global<i16> lead_health{0x69A325};
// The hover compares cursor_mode with the first of these values and the reset with the second. Any
// other value counts as something held in the hover but as no item held in the reset.
constexpr i16 kNothingHeld = -7;
constexpr i16 kItemHeld = -5;
constexpr u32 kItemCount = 2000;
constexpr u32 kItemInstances = 0x67E2E0;
constexpr u32 kItemInstanceSize = 47;

// The built-in zones: active, code, rectangle, group, action, frame; speed 6 in each.
struct Default {
    i16 active, code, x0, y0, x1, y1;
    u32 group;
    u8 action;
    // Action 'r' uses both as a frame range and 'S' uses only first. For action 'l' the four bytes
    // of the pair hold the guest address of a frame list.
    i16 first, last;
};
constexpr u32 P = sys::kPointerGroup, I = sys::kItemCursorGroup;
// The order matters twice: the scan stops at the first match, so the full-screen zones 19 to 21
// come last, and other code picks zones 2 to 6 and 17 to 21 by number.
constexpr Default kDefaults[kHotzoneDefaultCount] = {
    {0, 126, 0, 0, 0, 0, P, 'S', 0, 0},          {0, 127, -1, -1, -1, -1, P, 'S', 9, 0},
    {0, 123, 0, 0, 0, 0, 0, 'S', 0, 0},          {0, 124, 0, 0, 0, 0, 0, 'S', 0, 0},
    {0, 125, 0, 0, 0, 0, 0, 'S', 0, 0},          {0, 100, 15, 149, 304, 199, I, 'S', 0, 0},
    {1, 100, 15, 149, 304, 199, P, 'r', 14, 16}, {1, 50, 304, 50, 319, 99, P, 'S', 3, 0},
    {0, 51, 290, 180, 319, 199, P, 'S', 0, 0},   {0, 102, 0, 0, 0, 0, P, 'S', 4, 0},
    {0, 103, 0, 0, 0, 0, P, 'S', 4, 0},          {0, 104, 0, 0, 0, 0, P, 'S', 4, 0},
    {0, 105, 0, 0, 0, 0, P, 'S', 4, 0},          {0, 106, 0, 0, 0, 0, P, 'S', 4, 0},
    {0, 107, 0, 0, 0, 0, P, 'S', 4, 0},          {0, 120, 0, 0, 0, 0, P, 'S', 4, 0},
    {0, 122, 0, 0, 0, 0, P, 'S', 4, 0},          {0, 52, 304, 0, 319, 50, P, 'S', 2, 0},
    {0, 53, 0, 0, 15, 99, P, 'S', 1, 0},         {1, 200, 0, 0, 319, 199, P, 'S', 0, 0},
    {0, -1, 0, 0, 319, 199, I, 'S', 0, 0},       {1, -1, 0, 0, 319, 199, P, 'S', 0, 0},
};
using DefaultTable = std::array<HotZone, kHotzoneDefaultCount>;
constexpr DefaultTable defaults_table() {
    DefaultTable t{};
    for (u32 i = 0; i < kHotzoneDefaultCount; ++i) {
        const Default& d = kDefaults[i];
        t[i] = HotZone{d.active, 0, d.code, d.x0, d.y0, d.x1, d.y1, d.group,
                       d.action, d.first, d.last, 6, 0};
    }
    return t;
}
MB_GUEST_DATA(kHotzoneDefaults, DefaultTable, hotzone_defaults, defaults_table());

void call_void(u32 va) {
    sys::ext::call_at<Watcom, void>(va);
}

// Gives a pointer into the live guest table, so a write through it changes the zone at once. The
// index isn't checked here; callers keep it in range.
HotZone* zone(u32 n) {
    return sys::hotzone(n).operator->();
}
void zone_copy(u32 to, u32 from) {
    std::memmove(dos32_mem(to), dos32_mem(from), sizeof(HotZone));
}
u32 saved(u32 k) {
    return kHotzoneSaved + sizeof(HotZone) * k;
}

// A zone index the table holds.
bool in_table(i32 n) {
    return n >= 0 && n < static_cast<i32>(sys::kHotzoneRecords);
}

// A non-zero result means out of reach. Item -1 asks about a bare position instead of an item.
i16 reach_blocked(i16 item, i16 a, i16 b) {
    return sys::ext::call_at<Watcom, i16>(objects::kFloorReachBlockedVa, item, a, b);
}
// The reach test of a floor item, from its cell.
i16 item_reach_blocked(i16 item) {
    // An item number outside the 2000 records counts as blocked, so no record beyond the array is
    // read.
    if (item < 0 || static_cast<u32>(item) >= kItemCount) return 1;
    // Item 3 has its record at 0x67E2E0 + 3 * 47 = 0x67E36D, and its two cell words at 0x67E373
    // and 0x67E375.
    const u32 at = kItemInstances + kItemInstanceSize * static_cast<u32>(item);
    return reach_blocked(item, static_cast<i16>(rd16(at + 6)), static_cast<i16>(rd16(at + 8)));
}

void select(i32 j) {
    HotZone* z = zone(static_cast<u32>(j));
    // The mouse speed is applied only when the zone changes, not on every hover pass. The number
    // is stored before the shape routine runs, because that routine reads hotzone_current. A
    // built-in speed of 6 gives a third of 2.
    if (sys::hotzone_current != j) {
        sys::hotzone_current = static_cast<i16>(j);
        hotzone_speed_third = static_cast<i16>(z->mouse_speed / 3);
        if (mouse_range_detected()) mouse_speed_apply(static_cast<u16>(z->mouse_speed));
    }
    // Refreshed even for an unchanged zone: the reset can switch zone 19 between codes 200 and
    // 201, and an animated cursor needs its frame chosen again.
    sys::hotzone_click_code = z->click_code;
    cursor_shape_for_hotzone();
}

// Only sets the latch; a pass without a button down leaves an earlier latch standing.
void latch_when_pressed() {
    if (input_buttons != 0) click_latch = 1;
}

}  // namespace

// Takes y before x. The item number stays in floor_item_hovered, where the hover reads it after
// the call; the result only tells whether it is 0 or above.
i16 floor_item_at(i16 y, i16 x) {
    FuncScope f(kFloorItemAtVa);
    floor_item_hovered = sys::ext::call_at<Watcom, i16>(objects::kFloorItemFindVa, y, x);
    return floor_item_hovered >= 0 ? 1 : 0;
}

// Inside the switch, continue moves on to the next zone, so a zone that fails its test lets a
// later one under the same point win. If none is selected, the current zone and click code stay as
// they were.
void hotzone_update_hover() {
    FuncScope f(kHoverVa);
    // cursor_get_hot_point writes through a guest address, so the two words need room in guest
    // memory: x at offset 0, y at offset 2.
    sys::GuestFrame point(4);
    cursor_get_hot_point(point.addr());
    const i16 px = static_cast<i16>(rd16(point.addr()));
    const i16 py = static_cast<i16>(rd16(point.addr() + 2));
    // Cleared before the scan, so a point outside every active zone ends with no item and no tint.
    floor_item_hovered = -1;
    cursor_tint = 0;
    // a count above the table's size scans only the records it holds
    const i32 count = std::min<i32>(sys::hotzone_count, static_cast<i32>(sys::kHotzoneRecords));
    for (i32 i = 0; i < count; ++i) {
        const HotZone* z = zone(static_cast<u32>(i));
        // All four edges belong to the zone: built-in zone 7 covers x 304 to 319 and y 50 to 99,
        // both ends included.
        if (z->active == 0 || px < z->left || px > z->right || py < z->top || py > z->bottom)
            continue;
        const bool found = floor_item_at(py, px) != 0;
        switch (z->click_code) {
            case 100:
                // With nothing held the zone needs a reachable floor item under the point;
                // otherwise the point itself must be in reach.
                if (cursor_mode == kNothingHeld) {
                    if (floor_item_hovered < 0 || item_reach_blocked(floor_item_hovered) != 0)
                        continue;
                } else if (reach_blocked(-1, py, px) != 0) {
                    continue;
                }
                latch_when_pressed();
                return select(i);
            case 123:
            case 124:
            case 125:
                if (reach_blocked(-1, 0, 0) != 0) continue;
                return select(i);
            case 200:
                // Outside screen mode 0 the view zone is taken at once, without the item or health
                // tests.
                if (screen_mode != 0) return select(i);
                if (found) {
                    // A reachable item redirects to zone 5 or 6 by number, whatever their
                    // rectangle. An item at y 120 lies above their built-in top of 149 and still
                    // yields click code 100.
                    if (item_reach_blocked(floor_item_hovered) != 0) return select(i);
                    latch_when_pressed();
                    return select(cursor_mode != kNothingHeld ? 5 : 6);
                }
                // The tint marks either value below 10, and only when no floor item is under the
                // point in screen mode 0.
                if (sys::ext::call_at<Watcom, i16>(kHealthPercentVa, i16{0}) < 10 ||
                    lead_health < 10)
                    cursor_tint = 1;
                return select(i);
            case -1:
                // Zones 34 and 35 lie past the 22 built-in records, so the copy loop of the reset
                // doesn't fill them.
                if (screen_mode == 4 && found && item_reach_blocked(floor_item_hovered) == 0)
                    return select(cursor_mode != kNothingHeld ? 34 : 35);
                return select(i);
            default:
                return select(i);
        }
    }
}

// Picks a frame by the zone's action: the running counter for a range, a list entry for a list,
// else the zone's first frame. It only brings the counter into range and doesn't advance it.
void cursor_shape_for_hotzone() {
    FuncScope f(kShapeVa);
    const i32 current = sys::hotzone_current;
    if (current == -1) return;
    if (!in_table(current)) return;
    sys::hotzone_animation_cancel();
    const HotZone* z = zone(static_cast<u32>(current));
    const bool animating = sys::cursor_anim_active == 1;
    i16 frame;
    if (z->action == 'r') {
        if (animating) {
            // For zone 6 with frames 14 to 16, a counter of 17 or one left by another zone starts
            // again at 14.
            if (view_frame_counter < z->first || view_frame_counter > z->last)
                view_frame_counter = z->first;
            frame = view_frame_counter;
        } else {
            frame = z->first;
        }
    } else if (z->action == 'l') {
        u32 list;
        std::memcpy(&list, &z->first, 4);
        // Word 0 of the list is the total word count and the frames follow from word 1. With n = 4
        // the valid counters are 1, 2 and 3, and 4 wraps to 1.
        const i16 n = static_cast<i16>(rd16(list));
        // a list without frames leaves the cursor as it is
        if (n < 2) return;
        if (!animating || view_frame_counter == 0 || view_frame_counter >= n)
            view_frame_counter = 1;
        frame = static_cast<i16>(rd16(list + 2 * static_cast<u32>(view_frame_counter)));
    } else {
        view_frame_counter = 0;
        frame = z->first;
    }
    const u32 group = z->cursor_group;
    // The built-in zones 2 to 4 have group 0 and so leave the cursor's look alone.
    if (group == 0) return;
    // The shape is set again only if the frame or the group differs from what is shown.
    if (frame != cursor_frame_number ||
        sys::ext::call_at<Watcom, i16>(kStorageSameVa, kCursorGroup, group) == 0) {
        // The five-byte group entry goes in first, because cursor_set_shape is given only the
        // frame number.
        std::memmove(dos32_mem(kCursorGroup), dos32_mem(group), 5);
        cursor_set_shape(static_cast<u16>(frame));
    }
    call_void(kBodyViewTrackVa);
}

// Seeds the saved copies with built-in zones 2 to 4, so a reset before any save puts back the same
// records.
void hotzones_init() {
    FuncScope f(kInitVa);
    sys::hotzone_base = 2;
    hotzone_saved_base = 2;
    for (u32 k = 0; k < 3; ++k)
        zone_copy(saved(k), kHotzoneDefaults + sizeof(HotZone) * (2 + k));
}

void hotzone_save_three() {
    FuncScope f(kSaveVa);
    const i32 base = sys::hotzone_base;
    hotzone_saved_base = static_cast<i16>(base);
    // Testing the first and last index covers all three zones, so either all are saved or none.
    // The saved base has been updated by then in both cases.
    if (!in_table(base) || !in_table(base + 2)) return;
    for (u32 k = 0; k < 3; ++k) zone_copy(saved(k), sys::hotzone(static_cast<u32>(base) + k).addr());
}

// Every caller passes the current base; the three saved records go to the three zones from
// `first` on, whatever the base.
void hotzone_restore_three(i16 first) {
    FuncScope f(kRestoreVa);
    if (!in_table(first) || !in_table(first + 2)) return;
    for (u32 k = 0; k < 3; ++k) zone_copy(sys::hotzone(static_cast<u32>(first) + k).addr(), saved(k));
}

void hotzones_reset_game_view() {
    FuncScope f(kResetVa);
    const bool keep_runecaster = runecaster_hand >= 0;
    HotZone runecaster{};
    // Copied by value, since the loop below overwrites record 0.
    if (keep_runecaster) runecaster = *zone(0);
    call_void(kNpcZoneSaveVa);
    sys::hotzone_count = static_cast<i16>(kHotzoneDefaultCount);
    for (u32 i = 0; i < kHotzoneDefaultCount; ++i)
        zone_copy(sys::hotzone(i).addr(), kHotzoneDefaults + sizeof(HotZone) * i);
    // Has to follow the loop, which has just written the built-in records over zones 2 to 4.
    hotzone_restore_three(2);
    if (keep_runecaster) *zone(0) = runecaster;
    call_void(kNpcZoneRestoreVa);
    if (character_panel_enabled != 0) zone(17)->active = 1;
    if (overlay2_switch != 0) zone(18)->active = 1;
    const bool held = cursor_mode == kItemHeld;
    // Zones 5 and 6, and likewise 20 and 21, share a rectangle and click code but differ in cursor
    // group. Exactly one of each pair is active.
    zone(5)->active = held ? 1 : 0;
    zone(20)->active = held ? 1 : 0;
    zone(6)->active = held ? 0 : 1;
    zone(21)->active = held ? 0 : 1;
    HotZone* view = zone(19);
    // The hover has no case for 201, so with an item held this zone is selected directly, without
    // the floor item and health tests of 200.
    view->click_code = held ? 201 : 200;
    view->bottom = 199;
    view->cursor_group = held ? sys::kItemCursorGroup : sys::kPointerGroup;
    view->action = 'S';
    view->first = 0;
    sys::ext::call_at<Watcom, void>(kRvmZonesVa, i16{0});
    wr16(kCursorIdleHide, cursor_mode == kNothingHeld ? 1 : 0);
    wr16(kCursorIdleState, 2);
    const u32 sample = rd32(kCursorSamplePtr);
    // A zero pointer means there is no sample, and the idle position keeps its old value.
    if (sample != 0) {
        wr16(kCursorIdleX, rd16(sample));
        wr16(kCursorIdleY, rd16(sample + 2));
    }
    call_void(objects::kItemsMarkChangedVa);
}

MB_GUEST_ROUTINE(kHoverVa, hotzone_update_hover, Watcom);
MB_GUEST_ROUTINE(kShapeVa, cursor_shape_for_hotzone, Watcom);
MB_GUEST_ROUTINE(kFloorItemAtVa, floor_item_at, Watcom);
MB_GUEST_ROUTINE(kInitVa, hotzones_init, Watcom);
MB_GUEST_ROUTINE(kSaveVa, hotzone_save_three, Watcom);
MB_GUEST_ROUTINE(kRestoreVa, hotzone_restore_three, Watcom);
MB_GUEST_ROUTINE(kResetVa, hotzones_reset_game_view, Watcom);

}  // namespace gfx

// The start-up reaches these three under the system services' names.
namespace sys {
void hotzones_init() {
    gfx::hotzones_init();
}
void hotzone_save_three() {
    gfx::hotzone_save_three();
}
void hotzones_reset_game_view() {
    gfx::hotzones_reset_game_view();
}
}  // namespace sys
