// The held item's picture beside the pointer over zones that accept it, and the table of which
// item types fit which targets.
#include <initializer_list>

#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/hotzones.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"

namespace sys {
namespace {
using ext::call_at;
using ext::Watcom;
using mb::guest::FuncScope;

enum : u32 {
    kFitsVa = routine_va(kHotzoneRoutines + 10),
    kDrawVa = routine_va(kHotzoneRoutines + 11),
};

struct Range {
    i16 low, high;
};

// Both ends of a range count, so {50, 50} accepts exactly type 50.
bool in(i16 type, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (type >= r.low && type <= r.high) return true;
    return false;
}

// The wall object on the side of the party's cell that the party faces (-100: none).
i32 faced_side_object() {
    return call_at<Watcom, i32>(ext::kMazeCellSideGet, static_cast<i32>(party_facing.get()),
                                static_cast<i32>(party_position_a.get()),
                                static_cast<i32>(party_position_b.get()));
}

// The target alone decides in most cases, but 34 also depends on the wall object the party faces
// and 44 on the wall feature code. A target or code that is not listed accepts no item.
bool fits(i16 target, i16 type) {
    switch (target) {
        case 34: {
            // Read once per call, because the answer comes from a guest routine and is compared
            // with several values below.
            const i32 side = faced_side_object();
            if (side == 13 || side == 14) return type == 127;
            if (side == 20) return in(type, {{105, 109}});
            if (side == 26) return type == 237;
            return false;
        }
        case 35:
        case 39:
        case 45:
            return in(type, {{153, 175}});
        case 38:
            return type == 238;
        case 44:
            switch (wall_feature_code.get()) {
                case 20:
                    return type == 236;
                case 54:
                case 130:
                    return in(type, {{105, 109}});
                case 75:
                    // The gaps matter: 73, 75 and 76 fit, while 74 does not.
                    return in(type, {{50, 50}, {64, 64}, {73, 73}, {75, 76}, {79, 79}, {84, 84}});
                case 113:
                    return type == 123;
                case 121:
                case 123:
                    return type == 169 || type == 175;
                case 134:
                    return in(type, {{191, 200}, {238, 238}, {244, 244}});
                case 900:
                    return type == 177;
                case 901:
                case 902:
                case 903:
                    return type == 170 || type == 171;
                case 904:
                    return in(type, {{69, 71}, {73, 74}});
                default:
                    return false;
            }
        case 46:
            return type == 244;
        case 51:
            return type == 239;
        case 52:
            return type == 240;
        case 67:
            return in(type, {{178, 186}});
        default:
            return false;
    }
}

#pragma pack(push, 1)
// The parameter block handed by guest address to the sprite renderer: thirteen 32-bit fields
// without padding, 52 bytes. Field order and size are part of that call's interface.
struct SpriteDrawParams {
    i32 pixels, dest, source_width, dest_pitch, clip_left, clip_top, columns, rows, dest_width,
        dest_height, shade_row, mirror, colour_mask;
};
#pragma pack(pop)
MB_RECORD_SIZE(SpriteDrawParams, 52);

}  // namespace

// Turns the host bool into the 32-bit 1 or 0 that guest callers receive.
i32 item_fits_target(i16 target, i16 type) {
    FuncScope f(kFitsVa);
    return fits(target, type) ? 1 : 0;
}

// Loads the held item's picture, draws it into a scratch buffer, makes a sprite of that and
// renders it into the cursor image near the hot point. The scratch buffer and the sprite's storage
// last no longer than the call.
void cursor_draw_use_item() {
    FuncScope f(kDrawVa);
    // The -1 test must come before the zone lookup, which would otherwise use 65535 as its index.
    if (hotzone_current == -1 || cursor_mode == kNothingHeld) return;
    if (hotzone(static_cast<u16>(hotzone_current.get()))->accepts_item == 0) return;
    // The held item is an index into the instance table; the first 16 bits of its record are the
    // item type.
    const i16 type = static_cast<i16>(rd16(
        kItemInstances + kItemInstanceSize * static_cast<u32>(static_cast<u16>(held_item.get()))));
    // A guest stack slot for the result, since the called routine writes through a guest address.
    // Its low 16 bits, taken as signed, are the picture number passed to the loader.
    GuestFrame field(4);
    call_at<Watcom, void>(ext::kItemTypeFieldGet, i32{5}, static_cast<i32>(type), field.addr());
    const i32 n = static_cast<i16>(rd16(field.addr()));
    const u32 picture = call_at<Watcom, u32>(ext::kItemImageLoad, static_cast<i32>(type), n);
    // a type without a picture draws nothing
    if (!picture) return;
    const i32 w = rd16(picture + 2), h = rd16(picture + 4);
    GuestText tag("use item cursor");
    // Scratch rows are 320 bytes whatever the picture's width, and the same 320 is given to the
    // sprite maker below; the two must agree. A height of 40 takes 12800 bytes.
    const u32 scratch = mem_calloc(320 * static_cast<u32>(h), 1, tag.str());
    call_at<Watcom, void>(ext::kSpriteDrawWhole, picture, scratch);
    GuestFrame handle(8);
    GuestText name("DRAW_USE_ITEM_ITEM");
    call_at<Watcom, u32>(ext::kMakeSpriter, name.addr(), scratch, i32{320}, w, handle.addr(), h,
                         i32{0}, i32{1}, static_cast<i32>('M'));
    // Freed only after the sprite maker has read it; the steps below use the handle instead.
    mem_free(scratch);
    GuestFrame point(4);
    call_at<Watcom, void>(ext::kCursorGetHotPoint, point.addr());
    const u32 mouse = rd32(kMousePositionPointer);
    // The sum that follows places the picture 15 pixels right of and below the hot point's offset
    // from the mouse position.
    const i16 hx =
        mb::guest::subs16(static_cast<i16>(rd16(point.addr())), static_cast<i16>(rd16(mouse)));
    const i16 hy = mb::guest::subs16(static_cast<i16>(rd16(point.addr() + 2)),
                                     static_cast<i16>(rd16(mouse + 2)));
    // The loops then pull the picture left and up until its end is below 50 or it reaches 0: with
    // w = 20, x = 35 becomes 29. They leave a negative start unchanged, and the test below then
    // skips the drawing.
    i16 x = mb::guest::adds16(hx, 15), y = mb::guest::adds16(hy, 15);
    while (x > 0 && x + w >= 50) --x;
    while (y > 0 && y + h >= 50) --y;
    // a picture that would still reach outside the cursor image is cut at its edge
    const i32 side = static_cast<i32>(kCursorImageSide);
    // Guards the destination address, which must lie inside the cursor image. A skipped picture
    // still reaches the storage release at the end.
    if (x >= 0 && y >= 0 && x < side && y < side) {
        GuestFrame params(sizeof(SpriteDrawParams));
        SpriteDrawParams* p = mb::guest::GuestPtr<SpriteDrawParams>(params.addr()).operator->();
        // The sprite's address is a 32-bit value at byte 1 of the handle, so this read is
        // unaligned.
        const u32 sprite = rd32(handle.addr() + 1);
        p->pixels = static_cast<i32>(call_at<Watcom, u32>(ext::kSpriteImage, sprite));
        // Row y, column x of the cursor image, one byte per pixel.
        p->dest = static_cast<i32>(kCursorImage + kCursorImageSide * static_cast<u32>(y) +
                                   static_cast<u32>(x));
        p->source_width = w;
        p->dest_pitch = side;
        p->clip_left = 0, p->clip_top = 0;
        // Cuts the drawn size to the room right of x and below y, while source_width keeps the
        // full w as the picture's row length.
        p->columns = w < side - x ? w : side - x;
        p->rows = h < side - y ? h : side - y;
        p->dest_width = p->columns, p->dest_height = p->rows;
        p->shade_row = 0, p->mirror = 0, p->colour_mask = 0;
        call_at<Watcom, void>(ext::kSpriteRender, params.addr());
    }
    ext::storage_free(handle.addr());
}

MB_GUEST_ROUTINE(kFitsVa, item_fits_target, Watcom);
MB_GUEST_ROUTINE(kDrawVa, cursor_draw_use_item, Watcom);

}  // namespace sys
