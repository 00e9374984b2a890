/*
 * Keeps a software mouse cursor: a 50 x 50 image in guest memory, a clamped position and the
 * current sprite frame. cursor_set_shape picks a frame from the group and repositions the pointer;
 * cursor_compose redraws the image, or blanks it when the cursor is hidden or idle. Readers work
 * from a 16-bit sample of the 32-bit position, and cursor_lock is raised while position or image
 * change. video_mouse_init empties the handles, so a group must be stored before cursor_set_shape
 * can run.
 */
#include "game/graphics/cursor.h"

#include <algorithm>
#include <cstring>

#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/hot_zones.h"
#include "game/graphics/image_block.h"
#include "game/graphics/interval_timers.h"
#include "game/graphics/mouse_handler.h"
#include "game/graphics/renderers.h"
#include "game/graphics/shade_table.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

// A handle is a kind byte followed directly by a 32-bit address, so the address starts at offset
// 1.
constexpr Global<u8> group_kind{kCursorGroup};
constexpr Global<u32> group_address{kCursorGroup + 1};
constexpr Global<u8> frame_kind{kCursorFrame};
constexpr Global<u32> frame_address{kCursorFrame + 1};
constexpr Global<u16> frame_number{kCursorFrameNumber};
constexpr Global<i16> hot_x_saved{kCursorHotX};
constexpr Global<i16> hot_y_saved{kCursorHotY};
constexpr Global<u16> idle_state{kCursorIdleState};
constexpr Global<u32> sample_ptr{kCursorSamplePtr};
constexpr Global<i16> cursor_mode{kCursorMode};
constexpr Global<u16> image_prepared{kCursorImagePrepared};
constexpr Global<i16> mouse_sensitivity{kMouseSensitivity};
constexpr Global<i16> sample_x{kCursorSample};
constexpr Global<i16> sample_y{kCursorSample + 2};
constexpr Global<u16> idle_hide{kCursorIdleHide};
constexpr Global<u16> idle_pending{kCursorIdlePending};
constexpr Global<i16> idle_x{kCursorIdleX};
constexpr Global<i16> idle_y{kCursorIdleY};
constexpr Global<u8> tint{kCursorTint};
constexpr Global<u16> speed_current{kMouseSpeedCurrent};
constexpr Global<u16> cursor_lock{kCursorLock};
constexpr Global<u16> mouse_present{kMousePresent};
constexpr Global<u16> cursor_visible{kCursorVisible};
constexpr Global<i32> cursor_x{kCursorPosX};
constexpr Global<i32> cursor_y{kCursorPosY};

// Percentages that mouse_speed_apply takes of the speed, indexed by the 0..9 setting; a higher
// setting gives a smaller ratio.
constexpr u8 kSensitivity[10] = {200, 180, 160, 140, 120, 100, 90, 80, 70, 50};
constexpr i32 kImageRoom = 40;  // the image holds 40 x 40 pixels from column and row 10
constexpr u32 kIdleTimer = 5;

CursorServices g_services;

// The address of a handle's data; any kind but memory ends the program.
u32 handle_lock(u8 kind, u32 address) {
    if (kind != 'M') sys::fatal_error_text_at("Can't lock storage %u %p\n", {kind, address});
    return address;
}

bool frame_known() {
    return group_kind != 'G' && group_kind != 0 && frame_kind != 'G' && frame_kind != 0;
}

void sample_refresh() {
    if (mouse_present != 0) sample_ptr = mouse_get_position();
}

// Hot spot of the current frame, or the saved one while a handle is empty.
void hot_spot(i32& hx, i32& hy) {
    if (frame_known()) {
        const u32 sprite = handle_lock(frame_kind, frame_address);
        hx = static_cast<i16>(rd16(sprite + 6));
        hy = static_cast<i16>(rd16(sprite + 8));
    } else {
        hx = hot_x_saved;
        hy = hot_y_saved;
    }
}

void mouse_call(u32 function) {
    g_eax = function;
    recomp_int(0x33);
}

// Leaves the lock at 0, whereas cursor_image_clear restores the value it found.
void hide() {
    cursor_lock = 1;
    std::memset(dos32_mem(kCursorImage), 0, 2500);
    cursor_lock = 0;
}

// Draws from column 10, row 10 of the image, which leaves room for 40 x 40 pixels. source_width
// keeps the sprite's full width while the drawn size is capped: a 48 x 30 sprite passes 48 as
// source_width, 40 columns and 30 rows. The destination size equals the drawn size, so no scaling
// is asked for.
void frame_draw() {
    const u32 sprite = handle_lock(frame_kind, frame_address);
    const i32 w = std::min<i32>(static_cast<i16>(rd16(sprite + 2)), kImageRoom);
    const i32 h = std::min<i32>(static_cast<i16>(rd16(sprite + 4)), kImageRoom);
    sys::GuestFrame block(64);
    SpriteDrawParams* p = mb::guest::GuestPtr<SpriteDrawParams>(block.addr()).operator->();
    p->pixels = sprite_image(sprite);
    p->dest = kCursorImage + 10 * 50 + 10;
    p->source_width = static_cast<i16>(rd16(sprite + 2));
    p->dest_pitch = 50;
    p->clip_left = 0;
    p->clip_top = 0;
    p->columns = w;
    p->dest_width = w;
    p->rows = h;
    p->dest_height = h;
    p->shade_row = 0;
    p->mirror = 0;
    p->colour_mask = 0;
    sprite_render(block.addr());
    image_release();
}

}  // namespace

void cursor_services_set(const CursorServices& services) {
    g_services = services;
}

// Returns 0 when no mouse driver answers, 1 otherwise; the video mode is set in both cases.
u16 video_mouse_init() {
    FuncScope scope(routine_va(140));
    group_kind = 'G';
    group_address = 0;
    frame_kind = 'G';
    frame_address = 0;
    sample_ptr = 0;
    frame_number = 0;
    idle_pending = 0;
    speed_current = 6;
    g_eax = 0x13;
    recomp_int(0x10);
    mouse_call(0);
    if ((g_eax & 0xFFFF) == 0) return 0;
    mouse_call(2);
    return 1;
}

u32 mouse_get_position() {
    FuncScope scope(0x469FAC);
    sample_x = static_cast<i16>(cursor_x);
    sample_y = static_cast<i16>(cursor_y);
    return kCursorSample;
}

// The parameters run x0, x1, y0, y1, but mouse_window_store takes x0, y0, x1, y1. The current
// position is pulled inside the new limits at once.
void mouse_window_set(i32 x0, i32 x1, i32 y0, i32 y1) {
    FuncScope scope(routine_va(141));
    mouse_window_store(x0, y0, x1, y1);
    cursor_lock = 1;
    cursor_x = std::min(std::max(static_cast<i32>(cursor_x), x0), x1);
    cursor_y = std::min(std::max(static_cast<i32>(cursor_y), y0), y1);
    cursor_lock = 0;
}

void mouse_set_position(i32 x, i32 y) {
    FuncScope scope(0x469FCA);
    const i32 nx = std::min(std::max(x, mouse_window_x_min()), mouse_window_x_max());
    const i32 ny = std::min(std::max(y, mouse_window_y_min()), mouse_window_y_max());
    cursor_lock = 1;
    cursor_x = nx;
    cursor_y = ny;
    cursor_lock = 0;
    // In this video mode the driver counts 640 columns, so x is doubled: 100 is sent as 200.
    g_ecx = static_cast<u32>(2 * nx);
    g_edx = static_cast<u32>(ny);
    mouse_call(4);
}

// Puts the hot spot at x, y while keeping the whole sprite on screen; a 16 x 16 sprite gets the
// window 0..304 by 0..184. An x of -1000 only renews the window. The window is set first because
// mouse_set_position clamps to it, which also catches negative corners.
void cursor_place(i32 x, i32 y) {
    FuncScope scope(routine_va(142));
    i32 w = 0, h = 0, hx = 160, hy = 100;
    if (frame_known()) {
        const u32 sprite = handle_lock(frame_kind, frame_address);
        w = static_cast<i16>(rd16(sprite + 2));
        h = static_cast<i16>(rd16(sprite + 4));
        hx = static_cast<i16>(rd16(sprite + 6));
        hy = static_cast<i16>(rd16(sprite + 8));
    }
    mouse_window_set(0, 320 - w, 0, 200 - h);
    if (x != -1000) {
        i32 nx = x - hx, ny = y - hy;
        if (nx + w > 319) nx = 320 - w;
        if (ny + h > 199) ny = 200 - h;
        mouse_set_position(nx, ny);
    }
    sample_ptr = mouse_get_position();
}

// Swaps the frame without moving the point aimed at. Sample (100, 50) with the old hot spot (3, 4)
// gives the point (103, 54); a new hot spot of (8, 8) then puts the corner at (95, 46). The old
// hot spot must be read before the frame handle is overwritten.
void cursor_set_shape(u16 n) {
    FuncScope scope(0x46909B);
    sample_refresh();
    i32 hx, hy;
    hot_spot(hx, hy);
    const i32 px = static_cast<i16>(sample_x + hx), py = static_cast<i16>(sample_y + hy);
    frame_number = n;
    const u32 group = handle_lock(group_kind, group_address);
    // Group entries are 5-byte handles: n = 2 reads from group + 10.
    const u32 element = group + 5u * n;
    frame_kind = rd8(element);
    frame_address = rd32(element + 1);
    cursor_image_clear();
    const u32 sprite = handle_lock(frame_kind, frame_address);
    hot_x_saved = static_cast<i16>(rd16(sprite + 6));
    hot_y_saved = static_cast<i16>(rd16(sprite + 8));
    cursor_place(px, py);
}

void cursor_get_hot_point(u32 out) {
    FuncScope scope(0x469458);
    sample_refresh();
    i32 hx, hy;
    hot_spot(hx, hy);
    wr16(out, static_cast<u16>(sample_x + hx));
    wr16(out + 2, static_cast<u16>(sample_y + hy));
}

// Edges are inclusive: x 100 and width 16 give right 115. Unlike cursor_get_hot_point, this needs
// a loaded frame, as handle_lock ends the program on an empty handle.
void cursor_sprite_rect(u32 left, u32 right, u32 top, u32 bottom) {
    FuncScope scope(0x4694F4);
    sample_refresh();
    const u32 sprite = handle_lock(frame_kind, frame_address);
    wr16(left, static_cast<u16>(sample_x));
    wr16(top, static_cast<u16>(sample_y));
    wr16(right, static_cast<u16>(sample_x + static_cast<i16>(rd16(sprite + 2)) - 1));
    wr16(bottom, static_cast<u16>(sample_y + static_cast<i16>(rd16(sprite + 4)) - 1));
}

// Idle hiding steps through idle_state: 0 starts the timer, 1 waits for it, 2 keeps the image
// blank. A change of the sampled position returns it to 0. The hiding returns leave before the
// lock is taken and the tint applied.
void cursor_compose() {
    FuncScope scope(0x469257);
    sample_refresh();
    image_prepared = 0;
    hotzone_update_hover();
    if (idle_hide != 0) {
        if (sample_x != idle_x || sample_y != idle_y) {
            idle_pending = 0;
            idle_state = 0;
            idle_x = sample_x;
            idle_y = sample_y;
        } else if (idle_state == 0) {
            interval_timer_start(kIdleTimer, 3000000, 0);
            idle_state = 1;
        } else if (idle_state == 1) {
            if (interval_timer_expired(kIdleTimer)) {
                idle_state = 2;
                return hide();
            }
        } else if (idle_state == 2) {
            return hide();
        }
    }
    if (cursor_visible == 0 || mouse_present == 0) return hide();
    // The tint must be in place before frame_draw and is undone afterwards, with the flag cleared,
    // so it lasts for one composition.
    if (tint != 0) shade_row_ramp(3, 0);
    cursor_lock = 1;
    if (image_prepared == 0) cursor_image_clear();
    frame_draw();
    if (g_services.cursor_draw_use_item) g_services.cursor_draw_use_item();
    cursor_lock = 0;
    if (tint != 0) {
        tint = 0;
        shade_row_ramp(0, 0);
    }
}

void mouse_speed_apply(u16 speed) {
    FuncScope scope(0x46955D);
    if (mouse_speed_request() == 0) return;
    mouse_speed_request_set(2);
    speed_current = speed;
    // a hand-edited setting outside the table takes its nearest end
    const i32 sensitivity = std::clamp<i32>(mouse_sensitivity, 0, 9);
    // With speed 6 and setting 5, 6 * 100 / 100 gives the ratios 6 and 12; setting 9 gives 3 and
    // 6. The minimum of 1 avoids a zero ratio.
    u32 r = ((u32{speed} * kSensitivity[sensitivity]) & 0xFFFF) / 100;
    if (r <= 1) r = 1;
    mouse_set_mickey_ratio(static_cast<i32>(r), static_cast<i32>(2 * r));
}

u16 mouse_buttons() {
    FuncScope scope(routine_va(143));
    return static_cast<u16>(mouse_button_state());
}

u16 input_poll() {
    FuncScope scope(0x469B13);
    const u16 b = mouse_buttons();
    // A press while the pointer is idle-hidden turns idle hiding off, so the next composition can
    // show it; the press is still returned to the caller.
    if (b != 0 && idle_hide != 0 && idle_state == 2) {
        idle_state = 0;
        idle_hide = 0;
    }
    return b;
}

u16 mouse_button_presses(i16 b) {
    FuncScope scope(0x46A113);
    return static_cast<u16>(mouse_press_state(b));
}

// Enters the hidden state without the timer. The next composition hides the cursor if the sample
// still equals idle_x, idle_y; otherwise that counts as movement and idle_state restarts at 0.
void cursor_auto_hide() {
    FuncScope scope(0x46A25E);
    if (cursor_mode == -5) return;
    idle_pending = 2;
    idle_hide = 1;
    idle_state = 2;
}

// Restores the earlier lock value because cursor_compose calls it with the lock already held.
void cursor_image_clear() {
    FuncScope scope(0x4005B0);
    const u16 before = cursor_lock;
    cursor_lock = 1;
    std::memset(dos32_mem(kCursorImage), 0, 2500);
    cursor_lock = before;
}

MB_GUEST_ROUTINE(routine_va(140), video_mouse_init, Watcom);
MB_GUEST_ROUTINE(0x469FAC, mouse_get_position, Watcom);
MB_GUEST_ROUTINE(routine_va(141), mouse_window_set, Watcom);
MB_GUEST_ROUTINE(0x469FCA, mouse_set_position, Watcom);
MB_GUEST_ROUTINE(routine_va(142), cursor_place, Watcom);
MB_GUEST_ROUTINE(0x46909B, cursor_set_shape, Watcom);
MB_GUEST_ROUTINE(0x469458, cursor_get_hot_point, Watcom);
MB_GUEST_ROUTINE(0x4694F4, cursor_sprite_rect, Watcom);
MB_GUEST_ROUTINE(0x469257, cursor_compose, Watcom);
MB_GUEST_ROUTINE(0x46955D, mouse_speed_apply, Watcom);
MB_GUEST_ROUTINE(routine_va(143), mouse_buttons, Watcom);
MB_GUEST_ROUTINE(0x469B13, input_poll, Watcom);
MB_GUEST_ROUTINE(0x46A113, mouse_button_presses, Watcom);
MB_GUEST_ROUTINE(0x46A25E, cursor_auto_hide, Watcom);
MB_GUEST_ROUTINE(0x4005B0, cursor_image_clear, Watcom);

}  // namespace gfx
