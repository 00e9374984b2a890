/*
 * Ends a frame in a fixed order. screen_update first settles present_buffer, the address of the
 * picture to show; the background save and the copy routines read from it, while cursor_draw
 * writes to the screen buffer. The first frame also runs mouse_setup, which times the three copies
 * and keeps the guest address of the chosen one. The indirect call at the end of the frame goes to
 * that address.
 */
#include "game/graphics/screen_present.h"

#include <algorithm>

#include "game/graphics/graphics_addresses.h"
#include "game/graphics/keyboard.h"
#include "game/graphics/mouse_handler.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::Global;
using mb::guest::Watcom;

constexpr Global<u32> present_buffer{kPresentBuffer};
constexpr Global<u32> g_present_routine{kPresentData};
constexpr Global<u16> cursor_lock{kCursorLock};
constexpr Global<u16> mouse_setup_done{kMouseSetupDone};
constexpr Global<u16> mouse_handler_disarmed{kMouseHandlerDisarmed};
constexpr Global<u16> mouse_present{kMousePresent};
constexpr Global<u16> cursor_visible{kCursorVisible};
constexpr Global<u16> screen_shade_level{kScreenShadeLevel};
constexpr Global<u16> kbd_driver_installed{kKbdDriverInstalled};
constexpr Global<i32> cursor_x{kCursorPosX};
constexpr Global<i32> cursor_y{kCursorPosY};
constexpr Global<i32> cursor_save_x{kCursorSavePosX};
constexpr Global<i32> cursor_save_y{kCursorSavePosY};

FrameServices g_services;

constexpr u32 kVga = 0xA0000;
constexpr u32 kFrameBytes = 64000;

u32 ticks() {
    return g_services.timer_pit2_ticks ? g_services.timer_pit2_ticks() : 0;
}

// The three copy methods: two dwords a step, four words a step, one string move of dwords.
void copy_by_dwords() {
    const u32 from = present_buffer;
    for (u32 i = 0; i < kFrameBytes; i += 8) {
        wr32(kVga + i, rd32(from + i));
        wr32(kVga + i + 4, rd32(from + i + 4));
    }
}
void copy_by_words() {
    const u32 from = present_buffer;
    for (u32 i = 0; i < kFrameBytes; i += 8)
        for (u32 k = 0; k < 8; k += 2) wr16(kVga + i + k, rd16(from + i + k));
}
void copy_by_block() {
    std::memmove(dos32_mem(kVga), dos32_mem(present_buffer), kFrameBytes);
}

void screen_copy_dword_body() {
    FuncScope scope(kScreenCopyDwordVa);
    copy_by_dwords();
}
void screen_copy_word_body() {
    FuncScope scope(kScreenCopyWordVa);
    copy_by_words();
}
void screen_copy_block_body() {
    FuncScope scope(kScreenCopyBlockVa);
    copy_by_block();
}

// 50 copies by one method; the ticks they took.
u32 timed(void (*copy)()) {
    // The copies really write to video memory, so present_buffer must already hold a picture's
    // address. The unsigned difference stays right if the counter wraps once between the two
    // readings.
    const u32 start = ticks();
    for (int i = 0; i < 50; ++i) copy();
    const u32 end = ticks();
    return end - start;
}

// Sets only eax; the caller loads the other registers that the INT 33h function reads beforehand.
void mouse_driver(u32 function) {
    g_eax = function;
    recomp_int(0x33);
}

// Called by screen_update while mouse_setup_done is 0, and sets that flag as its last step. It
// also picks the copy routine, so it has to finish before the frame's indirect call.
void mouse_setup() {
    present_routine_select();
    g_ecx = 256;
    g_edx = 256;
    mouse_driver(0x0F);
    g_edx = 10000;
    mouse_driver(0x13);
    g_ecx = 0;
    g_edx = 639;
    mouse_driver(0x07);
    g_ecx = 0;
    g_edx = 199;
    mouse_driver(0x08);
    g_ecx = 639;
    g_edx = 74;
    mouse_driver(0x04);
    cursor_x = 303;
    cursor_y = 74;
    mouse_handler_disarmed = 0;
    // Function 0x0C takes the handler's address in ES:EDX, so ES holds the flat code selector just
    // for this call and gets its old value back. The mask of 1 in ecx asks for movement events
    // alone.
    const u16 saved_es = g_seg_es;
    recomp_set_seg(kSegES, kFlatCodeSelector);
    g_ecx = 1;
    g_edx = kMouseEventCallbackVa;
    mouse_driver(0x0C);
    recomp_set_seg(kSegES, saved_es);
    g_ebx = 1;
    mouse_driver(0x1C);
    mouse_setup_done = 1;
}

// Keeps the background under the cursor, from the picture about to be shown.
void cursor_background_save(i32 x, i32 y) {
    // Clips the 50 by 50 cursor square to the 320 by 200 screen. Rows are stored without gaps, so
    // their length depends on the position: x = 5 keeps columns 0 to 44, 45 bytes a row. Putting
    // the background back takes the saved x and y, to work out the same clipping.
    const i32 left = std::max(x - 10, 0), right = std::min(x + 40, 320);
    const i32 top = std::max(y - 10, 0), bottom = std::min(y + 40, 200);
    const u32 from = present_buffer;
    u32 to = kCursorSaveBuffer;
    for (i32 row = top; row < bottom; ++row) {
        for (i32 c = left; c < right; ++c) wr8(to++, rd8(from + static_cast<u32>(row * 320 + c)));
    }
    cursor_save_x = x;
    cursor_save_y = y;
}

}  // namespace

MB_GUEST_HOOKED(kScreenCopyDwordVa, screen_copy_dword, screen_copy_dword_body, Watcom)
MB_GUEST_HOOKED(kScreenCopyWordVa, screen_copy_word, screen_copy_word_body, Watcom)
MB_GUEST_HOOKED(kScreenCopyBlockVa, screen_copy_block, screen_copy_block_body, Watcom)

void screen_copy_dword() {
    screen_copy_dword_through();
}
void screen_copy_word() {
    screen_copy_word_through();
}
void screen_copy_block() {
    screen_copy_block_through();
}

void frame_services_set(const FrameServices& services) {
    g_services = services;
}

u32 present_routine() {
    return g_present_routine;
}

void present_routine_select() {
    FuncScope scope(routine_va(70));
    const u32 a = timed(copy_by_dwords);
    const u32 b = timed(copy_by_words);
    const u32 c = timed(copy_by_block);
    // Ties go to the later method: 30, 40 and 30 ticks choose the block copy. With no timer
    // service all three times are 0, which also gives the block copy.
    u32 choice;
    if (a < b)
        choice = a < c ? kScreenCopyDwordVa : kScreenCopyBlockVa;
    else
        choice = b < c ? kScreenCopyWordVa : kScreenCopyBlockVa;
    g_present_routine = choice;
}

void cursor_draw(i32 x, i32 y) {
    FuncScope scope(routine_va(71));
    i32 top = y - 10, bottom = y + 40, left = x - 10, right = x + 40;
    // The parts cut off at the top and left must be skipped in the image too. x = 5 gives left =
    // -5, so image columns 5 to 49 land on screen columns 0 to 44.
    i32 skip_rows = 0, skip_cols = 0;
    if (top < 0) {
        skip_rows = -top;
        top = 0;
    }
    bottom = std::min(bottom, 200);
    if (left < 0) {
        skip_cols = -left;
        left = 0;
    }
    right = std::min(right, 320);
    const u32 screen = rd32(kScreenBufferPtr);
    for (i32 row = top; row < bottom; ++row) {
        const u32 image = kCursorImage + static_cast<u32>((skip_rows + row - top) * 50 + skip_cols);
        for (i32 c = left; c < right; ++c) {
            const u8 v = rd8(image + static_cast<u32>(c - left));
            // Colour 0 is transparent and leaves the screen pixel alone.
            if (v != 0) wr8(screen + static_cast<u32>(row * 320 + c), v);
        }
    }
}

void screen_update() {
    FuncScope scope(0x4007C0);
    if (mouse_speed_request() == 1 && g_services.mouse_speed_apply) g_services.mouse_speed_apply(6);
    if (g_services.s_service) g_services.s_service();
    if (kbd_driver_installed != 0) kbd_leds_update();
    if (g_services.fade_step) g_services.fade_step();
    if (g_services.screen_tint_step) g_services.screen_tint_step();
    // Must be settled before the steps below, since the shading, the mouse set-up's timed copies,
    // the background save and the final copy all use this address.
    present_buffer =
        g_services.screen_effect_step ? g_services.screen_effect_step() : rd32(kScreenBufferPtr);
    if (g_services.screen_shade_apply)
        g_services.screen_shade_apply(screen_shade_level, present_buffer);
    cursor_lock = 1;
    if (mouse_setup_done == 0) mouse_setup();
    cursor_background_save(cursor_x, cursor_y);
    // An absent or hidden cursor is blanked rather than skipped: with all 2500 bytes 0,
    // cursor_draw changes no pixel. The image stays blank until something fills it again.
    if (mouse_present == 0 || cursor_visible == 0) std::memset(dos32_mem(kCursorImage), 0, 2500);
    cursor_draw(cursor_x, cursor_y);
    recomp_icall(g_present_routine);
    cursor_lock = 0;
}

MB_GUEST_ROUTINE(0x4007C0, screen_update, Watcom);
MB_GUEST_ROUTINE(routine_va(70), present_routine_select, Watcom);
MB_GUEST_ROUTINE(routine_va(71), cursor_draw, Watcom);

}  // namespace gfx
