// The mouse hot zones of the screen: rectangles with a click code, a cursor appearance, a mouse
// speed and an accepts-item word, in one table; three of them are cell zones addressed relative
// to a base index.
#pragma once
#include "runtime/guest/memory_view.h"

namespace sys {

using mb::guest::Global;

#pragma pack(push, 1)
struct HotZone {
    i16 active;
    u16 reserved;
    i16 click_code;
    i16 left, top, right, bottom;
    u32 cursor_group;  // address of the StorageHandle of the cursor's sprite group, 0: none
    u8 action;         // 'S' fixed frame, 'r' frame range, 'l' frame list
    i16 first;         // for 'l' this and `last` hold the list's address
    i16 last;
    i16 mouse_speed;
    i16 accepts_item;
};
#pragma pack(pop)
MB_RECORD_SIZE(HotZone, 27);
MB_FIELD_AT(HotZone, cursor_group, 14);
MB_FIELD_AT(HotZone, action, 18);
MB_FIELD_AT(HotZone, first, 19);
MB_FIELD_AT(HotZone, mouse_speed, 23);
MB_FIELD_AT(HotZone, accepts_item, 25);

constexpr u32 kHotzoneTable = 0x69BB12;
constexpr u32 kHotzoneRecords = 42;
constexpr u32 kHotzoneCommands = 0x69BB0C;
constexpr Global<i16> hotzone_base{0x69C3EC};
constexpr Global<i16> hotzone_count{0x69C5CE};
constexpr Global<i16> hotzone_current{0x69C4F6};
constexpr Global<i16> hotzone_click_code{0x69C5E6};
constexpr Global<u32> hotzone_animating{0x699D5C};
constexpr Global<i16> cursor_anim_active{0x69C3E2};
constexpr Global<i16> cursor_anim_position{0x69C452};
constexpr Global<i16> hotzone_anim_mode{0x69C3C8};
constexpr u32 kHotzoneSaved = 0x60A19A;
constexpr Global<i16> hotzone_saved_accepts{0x60A198};

// Cursor groups the kinds use.
constexpr u32 kPointerGroup = 0x69C796;
constexpr u32 kItemCursorGroup = 0x69C778;

// Cursor frame lists: a word N, then N - 1 frames.
constexpr u32 kFrameListA = 0x4E4900;
constexpr u32 kFrameListB = 0x4E4918;
constexpr u32 kFrameListC0 = 0x4E492E;
constexpr u32 kFrameListCStep = 14;

inline mb::guest::GuestPtr<HotZone> hotzone(u32 n) {
    return mb::guest::GuestPtr<HotZone>(kHotzoneTable + sizeof(HotZone) * n);
}

void hotzone_define(i16 i, i16 kind, i16 top, i16 bottom, i16 left, i16 right, i16 command,
                    i16 accepts);
void hotzone_clear(i16 i);
void hotzone_play_animation();
void hotzone_animation_cancel();
void hotzone_save_current();
void hotzone_restore_current();

// Use-item cursor and item targets.
constexpr Global<i16> wall_feature_code{0x69C3F4};
constexpr Global<i16> party_facing{0x69C6AE};
constexpr Global<i16> party_position_a{0x69C698};
constexpr Global<i16> party_position_b{0x69C69A};
constexpr Global<i16> cursor_mode{0x69C6B4};
constexpr Global<i16> held_item{0x69C6A8};
constexpr u32 kItemInstances = 0x67E2E0;
constexpr u32 kItemInstanceSize = 47;
constexpr u32 kCursorImage = 0x5040D0;
constexpr u32 kCursorImageSide = 50;
constexpr u32 kMousePositionPointer = 0x69A184;
constexpr i16 kNothingHeld = -7;

i32 item_fits_target(i16 target, i16 type);
void cursor_draw_use_item();

}  // namespace sys
