/*
 * Fills and empties mouse zone records, runs the cursor animation of the current zone and sets its
 * record aside for a while. Defining a zone turns a kind number into a cursor group, an action and
 * frames; the animation code later reads only those record fields, not the kind. Cell zones are
 * addressed relative to hotzone_base, while animation, saving and restoring work on
 * hotzone_current and do nothing when it is -1. The zone last animated is remembered by its guest
 * address in hotzone_animating, which cancelling compares with the current zone.
 */
#include "game/system/hotzones.h"

#include <array>
#include <cstring>

#include "game/crt/rand.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/image.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kDefineVa = routine_va(kHotzoneRoutines + 0),
    kClearVa = routine_va(kHotzoneRoutines + 1),
    kPlayVa = routine_va(kHotzoneRoutines + 2),
    kCancelVa = routine_va(kHotzoneRoutines + 3),
    kSaveVa = routine_va(kHotzoneRoutines + 4),
    kRestoreVa = routine_va(kHotzoneRoutines + 5),
};

using ListA = std::array<i16, 12>;
using ListB = std::array<i16, 11>;
using ListC = std::array<i16, 7>;
MB_GUEST_DATA(kFrameListA, ListA, cursor_frames_a, {12, 5, 6, 7, 8, 9, 10, 7, 5, 11, 12, 13});
MB_GUEST_DATA(kFrameListB, ListB, cursor_frames_b,
              {11, 138, 139, 140, 141, 142, 142, 141, 140, 139, 138});
MB_GUEST_DATA(kFrameListC0 + 0 * kFrameListCStep, ListC, cursor_frames_c0,
              {7, 152, 153, 154, 155, 154, 153});
MB_GUEST_DATA(kFrameListC0 + 1 * kFrameListCStep, ListC, cursor_frames_c1,
              {7, 152, 173, 168, 161, 168, 173});
MB_GUEST_DATA(kFrameListC0 + 2 * kFrameListCStep, ListC, cursor_frames_c2,
              {7, 152, 169, 162, 169, 152, 152});
MB_GUEST_DATA(kFrameListC0 + 3 * kFrameListCStep, ListC, cursor_frames_c3,
              {7, 152, 166, 165, 166, 152, 152});
MB_GUEST_DATA(kFrameListC0 + 4 * kFrameListCStep, ListC, cursor_frames_c4,
              {7, 152, 157, 158, 159, 158, 157});
MB_GUEST_DATA(kFrameListC0 + 5 * kFrameListCStep, ListC, cursor_frames_c5,
              {7, 152, 172, 171, 164, 171, 172});
MB_GUEST_DATA(kFrameListC0 + 6 * kFrameListCStep, ListC, cursor_frames_c6,
              {7, 152, 170, 163, 170, 152, 152});
MB_GUEST_DATA(kFrameListC0 + 7 * kFrameListCStep, ListC, cursor_frames_c7,
              {7, 152, 167, 160, 167, 152, 152});

// A cursor kind's appearance: group, action and frames (a range, a fixed frame or a list).
struct Kind {
    // The action decides which of the rest count: 'S' uses first alone, 'r' uses first and last,
    // and 'l' uses list, the guest address of a frame list.
    u32 group;
    u8 action;
    i16 first, last;
    u32 list;
};
constexpr Kind kKinds[15] = {
    {kPointerGroup, 'S', 0, 0, 0},           {kPointerGroup, 'l', 0, 0, kFrameListA},
    {kItemCursorGroup, 'S', 0, 0, 0},        {kPointerGroup, 'r', 14, 16, 0},
    {kPointerGroup, 'r', 110, 113, 0},       {kPointerGroup, 'r', 143, 146, 0},
    {kPointerGroup, 'r', 114, 118, 0},       {kPointerGroup, 'r', 119, 124, 0},
    {kPointerGroup, 'r', 129, 132, 0},       {kPointerGroup, 'r', 125, 128, 0},
    {kPointerGroup, 'r', 133, 137, 0},       {kPointerGroup, 'r', 147, 151, 0},
    {kPointerGroup, 'l', 0, 0, kFrameListB}, {kPointerGroup, 'l', 0, 0, kFrameListC0},
    {kPointerGroup, 'r', 181, 184, 0},
};
constexpr i16 kRandomListKind = 13;
constexpr i16 kItemKind = 2;

// The sum is taken in 16 bits and widened without sign, so the result is a plain record number
// from 0 to 65535.
u32 cell_zone(i16 i) {
    return static_cast<u16>(mb::guest::add16(hotzone_base, i));
}
// Commands are indexed by i itself, without hotzone_base. There is room for i from 0 to 2: the
// word for 2 is at 0x69BB10, and the zone table starts right behind it at 0x69BB12.
u32 command_at(i16 i) {
    return kHotzoneCommands + 2 * static_cast<u32>(static_cast<u16>(i));
}

void refresh() {
    ext::call_at<ext::Watcom, void>(ext::kViewRefresh, i16{7}, i16{0}, i16{1});
}

}  // namespace

// Sets up cell zone i and its command word. click_code and mouse_speed are not written and keep
// their former values.
void hotzone_define(i16 i, i16 kind, i16 top, i16 bottom, i16 left, i16 right, i16 command,
                    i16 accepts) {
    FuncScope f(kDefineVa);
    HotZone* z = hotzone(cell_zone(i)).operator->();
    z->active = 1;
    z->reserved = 0;
    z->top = top, z->bottom = bottom, z->left = left, z->right = right;
    // The unsigned cast turns a negative kind into a large number, so one test covers both ends of
    // the table. A kind outside 0 to 14 still gets its rectangle but keeps the cursor fields the
    // record had.
    if (static_cast<u16>(kind) <= 14) {
        const Kind& k = kKinds[kind];
        u32 list = k.list;
        if (kind == kRandomListKind) {
            // Picks one of the eight C lists, which lie 14 bytes apart: a remainder of 3 gives
            // 0x4E492E + 42 = 0x4E4958. The address in kKinds is only the first of them.
            const i32 r = crt::rand();
            list = kFrameListC0 + kFrameListCStep * static_cast<u32>(r % 8);
        }
        z->cursor_group = k.group;
        z->action = k.action;
        if (k.action == 'l') {
            // The four address bytes cover first and last together. The record is packed and the
            // field sits at offset 19, so the bytes are copied rather than stored through a u32
            // pointer.
            std::memcpy(&z->first, &list, 4);
        } else if (k.action == 'r') {
            z->first = k.first, z->last = k.last;
        } else {
            z->first = k.first;
        }
    }
    // For the item kind the accepts argument is ignored and the word already in the record stays.
    if (kind != kItemKind) z->accepts_item = accepts;
    wr16(command_at(i), static_cast<u16>(command));
}

void hotzone_clear(i16 i) {
    FuncScope f(kClearVa);
    HotZone* z = hotzone(cell_zone(i)).operator->();
    z->active = 0;
    z->accepts_item = 0;
    wr16(command_at(i), 0);
}

// Runs the current zone's animation to its end before returning, with one view refresh per step;
// the loop counter only counts steps and is not passed on. The zone is recorded in
// hotzone_animating even when its fixed cursor has nothing to play.
void hotzone_play_animation() {
    FuncScope f(kPlayVa);
    if (hotzone_current == -1) return;
    const u32 at = hotzone(static_cast<u16>(hotzone_current.get())).addr();
    hotzone_animating = at;
    const u8 action = rd8(at + offsetof(HotZone, action));
    if (action != 'r' && action != 'l') return;
    cursor_anim_position = 1;
    cursor_anim_active = 1;
    const i16 mode = hotzone_anim_mode;
    if (action == 'r') {
        const i16 first = static_cast<i16>(rd16(at + offsetof(HotZone, first)));
        const i16 last = static_cast<i16>(rd16(at + offsetof(HotZone, last)));
        // Mode 0 gives a bound below any positive first frame, so nothing plays; mode 2 plays
        // three frames whatever last says; other modes play the whole range. For frames 181 to 184
        // that is 0, 3 or 4 refreshes. The mode goes back to 1 before the loop, so a special mode
        // serves one animation.
        const i16 bound = mode == 0 ? 0 : mode == 2 ? mb::guest::adds16(first, 2) : last;
        hotzone_anim_mode = 1;
        for (i16 c = first; c <= bound; c = mb::guest::adds16(c, 1)) {
            refresh();
            // No i16 is greater than 0x7FFF, so with that bound the loop condition alone would
            // never end the loop.
            if (c == 0x7FFF) break;
        }
    } else {
        const u32 list = rd32(at + offsetof(HotZone, first));
        // The list's first word counts itself, so a list starting with 12 gives 11 refreshes. Mode
        // 2 gives one and mode 0 none.
        const i16 bound = mode == 0 ? 0 : mode == 2 ? 2 : static_cast<i16>(rd16(list));
        hotzone_anim_mode = 1;
        for (i16 c = 1; c < bound; c = mb::guest::adds16(c, 1)) refresh();
    }
    cursor_anim_active = 0;
}

// Acts only when the pointer has moved on to another zone than the one last animated. The action
// is read from the old zone's record, so that record must still hold what it held when it was
// animated.
void hotzone_animation_cancel() {
    FuncScope f(kCancelVa);
    if (hotzone_current == -1) return;
    const u32 animating = hotzone_animating;
    if (animating == 0 || animating == hotzone(static_cast<u16>(hotzone_current.get())).addr())
        return;
    const u8 action = rd8(animating + offsetof(HotZone, action));
    if (action == 'l' || action == 'r') {
        cursor_anim_position = 1;
        cursor_anim_active = 0;
    }
    hotzone_animating = 0;
}

// There is a single save slot, so a second save replaces the first. The accepts-item word is kept
// on its own before the live one is zeroed; until the restore the zone accepts no item.
void hotzone_save_current() {
    FuncScope f(kSaveVa);
    if (hotzone_current == -1) return;
    const u32 at = hotzone(static_cast<u16>(hotzone_current.get())).addr();
    std::memmove(dos32_mem(kHotzoneSaved), dos32_mem(at), sizeof(HotZone));
    hotzone_saved_accepts = static_cast<i16>(rd16(at + offsetof(HotZone, accepts_item)));
    wr16(at + offsetof(HotZone, accepts_item), 0);
}

// The saved record goes to whichever zone is current now, so hotzone_current has to be the same as
// at the save.
void hotzone_restore_current() {
    FuncScope f(kRestoreVa);
    if (hotzone_current == -1) return;
    const u32 at = hotzone(static_cast<u16>(hotzone_current.get())).addr();
    std::memmove(dos32_mem(at), dos32_mem(kHotzoneSaved), sizeof(HotZone));
    wr16(at + offsetof(HotZone, accepts_item), static_cast<u16>(hotzone_saved_accepts.get()));
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kDefineVa, hotzone_define, Watcom);
MB_GUEST_ROUTINE(kClearVa, hotzone_clear, Watcom);
MB_GUEST_ROUTINE(kPlayVa, hotzone_play_animation, Watcom);
MB_GUEST_ROUTINE(kCancelVa, hotzone_animation_cancel, Watcom);
MB_GUEST_ROUTINE(kSaveVa, hotzone_save_current, Watcom);
MB_GUEST_ROUTINE(kRestoreVa, hotzone_restore_current, Watcom);

}  // namespace sys
