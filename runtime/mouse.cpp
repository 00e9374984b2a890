/*
 * Turns host pointer input into the state of a DOS mouse driver. The host entry points store a
 * position or add up motion and raise mouse_dirty; the poll step copies that data under the input
 * lock. mouse_step then scales it to the guest's range, counts mickeys, gathers event bits and
 * calls the guest's handler once interrupts are on. The INT 33h service reads and changes the same
 * record, so its answers reflect the last poll.
 */
#include "runtime/mouse.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/int_dispatch.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"
#include "runtime/vga.h"

dos32_mouse_state mouse;
std::atomic<int> mouse_dirty{0};

namespace {
const dos32::SnapshotBlock mouse_blocks[] = {
    {"mouse", &mouse, sizeof mouse},
};
const dos32::SnapshotRegistration mouse_reg{mouse_blocks};

// The picture space host positions come in: 320 x 200 for the low modes other than 12h.
void picture_size(i32& sw, i32& sh) {
    // Mode 13h thus takes host positions in 320 x 200, while mode 12h and modes from 14h up use
    // the real size, held to at least 1 because it is a divisor.
    if (vmode < 0x14 && vmode != 0x12) {
        sw = 320, sh = 200;
    } else {
        sw = vw > 0 ? vw : 1;
        sh = vh > 0 ? vh : 1;
    }
}

i32 hold(i32 v, i32 lo, i32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Runs the user handler with a far-call frame and the event in registers; everything the
// handler changes is put back, as for an interrupt the poll step delivers.
void call_handler(u32 m) {
    if (dos32_tracing())
        std::fprintf(stderr, "dos32: mouse event %x (%d,%d) b%d, interrupting sub_%08X\n", m,
                     mouse.x, mouse.y, mouse.buttons, g_cur_func);
    const i32 saved_if = g_if;
    const u8 saved_isr[2] = {pic_isr[0], pic_isr[1]};
    GuestContext saved;
    saved.capture();
    // The registers are loaded only after the capture; otherwise the restore would hand the event
    // values to the interrupted code.
    g_eax = m & 0xFFFF;
    g_ebx = static_cast<u32>(mouse.buttons) & 0xFFFF;
    g_ecx = static_cast<u32>(mouse.x) & 0xFFFF;
    g_edx = static_cast<u32>(mouse.y) & 0xFFFF;
    g_esi = static_cast<u32>(mouse.mickey_x) & 0xFFFF;
    g_edi = static_cast<u32>(mouse.mickey_y) & 0xFFFF;
    // Keeps a poll made inside the handler from starting another handler.
    ++in_irq;
    call_guest(mouse.handler, 0);
    --in_irq;
    saved.restore();
    g_if = saved_if;
    pic_isr[0] = saved_isr[0];
    pic_isr[1] = saved_isr[1];
}

void update_driver(const MouseHostData& d) {
    i32 sw, sh;
    picture_size(sw, sh);
    // Both ends of the range count, so 0 to 639 gives 640. The 64-bit type also keeps the products
    // below from overflowing.
    const i64 rx = static_cast<i64>(mouse.x_max) - mouse.x_min + 1;
    const i64 ry = static_cast<i64>(mouse.y_max) - mouse.y_min + 1;
    i64 nx, ny;
    if (d.relative) {
        // The part below one unit is carried to the next step. With range 640 and picture width
        // 320, a motion of 0.3 gives 0.6 and no move; the next 0.3 gives 1.2, which moves 1 and
        // keeps 0.2.
        const double fx = mouse.frac_x + d.motion_x * static_cast<double>(rx) / sw;
        const double fy = mouse.frac_y + d.motion_y * static_cast<double>(ry) / sh;
        const double dx = std::trunc(fx), dy = std::trunc(fy);
        mouse.frac_x = fx - dx;
        mouse.frac_y = fy - dy;
        nx = mouse.x + static_cast<i64>(dx);
        ny = mouse.y + static_cast<i64>(dy);
    } else {
        // Maps the picture linearly to the range: host x 160 of 320 with range 0 to 639 gives 320.
        nx = mouse.x_min + rx * d.x / sw;
        ny = mouse.y_min + ry * d.y / sh;
    }
    const i32 dx = static_cast<i32>(nx - mouse.x), dy = static_cast<i32>(ny - mouse.y);
    // Counted before the position is held to its range, so pushing against an edge still produces
    // mickeys. Vertical motion counts double.
    mouse.mickey_x += dx;
    mouse.mickey_y += 2 * dy;
    const i32 old_x = mouse.x, old_y = mouse.y, old_buttons = mouse.buttons;
    mouse.x = hold(static_cast<i32>(nx), mouse.x_min, mouse.x_max);
    mouse.y = hold(static_cast<i32>(ny), mouse.y_min, mouse.y_max);
    mouse.buttons = d.buttons;
    if (!mouse.handler) return;
    // Compares the held positions, so pushing against an edge is not reported as a move.
    u32 ev = (mouse.x != old_x || mouse.y != old_y) ? u32{kMouseMoved} : 0u;
    const i32 changed = old_buttons ^ d.buttons;
    for (u32 b = 0; b < 3; ++b) {
        if (!(changed & (1 << b))) continue;
        const u32 down = 2u << (2 * b);  // 2, 8, 32; the release bit is the next one up
        ev |= (d.buttons & (1 << b)) ? down : down << 1;
    }
    // Bits gather until mouse_step can deliver them, so several moves may become one handler call.
    mouse.events |= ev;
}

// Results replace only the low 16 bits of their register.
void set16(u32& reg, i32 v) {
    reg = (reg & 0xFFFF0000u) | (static_cast<u32>(v) & 0xFFFF);
}

void set_range(i32& lo, i32& hi, u32 cx, u32 dx) {
    // The limits are signed 16-bit values: FFF0h becomes -16. Limits given in reverse order are
    // swapped.
    lo = static_cast<i16>(cx);
    hi = static_cast<i16>(dx);
    if (lo > hi) std::swap(lo, hi);
}

void int33_service(dos32_regs& r) {
    const u32 ax = r.eax & 0xFFFF;
    switch (ax) {
        case 0x0000:
        case 0x0021:
            // The range must be reset first because the centre is derived from it: maxima 639 and
            // 199 give 320 and 100.
            mouse_reset_range();
            mouse.x = (mouse.x_max + 1) / 2;
            mouse.y = (mouse.y_max + 1) / 2;
            mouse.events = 0;
            mouse.mickey_x = mouse.mickey_y = 0;
            mouse.visible = 0;
            mouse.handler = 0;
            // FFFFh tells the guest that a driver is present, and BX gives three buttons.
            set16(r.eax, 0xFFFF);
            set16(r.ebx, 3);
            break;
        case 0x0001:
            // A counter rather than a flag, so nested hide and show calls balance.
            ++mouse.visible;
            break;
        case 0x0002:
            --mouse.visible;
            break;
        case 0x0003:
            // Polls first so the answer includes the newest pointer data. Handlers run by the poll
            // cannot disturb r, which is separate from the global registers.
            dos32_poll();
            set16(r.ebx, mouse.buttons);
            set16(r.ecx, mouse.x);
            set16(r.edx, mouse.y);
            break;
        case 0x0004:
            mouse.x = static_cast<i32>(r.ecx & 0xFFFF);
            mouse.y = static_cast<i32>(r.edx & 0xFFFF);
            break;
        case 0x0005:
        case 0x0006:
            set16(r.eax, mouse.buttons);
            set16(r.ebx, 0);
            set16(r.ecx, mouse.x);
            set16(r.edx, mouse.y);
            break;
        case 0x0007:
            set_range(mouse.x_min, mouse.x_max, r.ecx, r.edx);
            break;
        case 0x0008:
            set_range(mouse.y_min, mouse.y_max, r.ecx, r.edx);
            break;
        case 0x000B:
            dos32_poll();
            set16(r.ecx, mouse.mickey_x);
            set16(r.edx, mouse.mickey_y);
            // Reading clears the counters, so each call gives the motion since the previous one.
            mouse.mickey_x = mouse.mickey_y = 0;
            break;
        case 0x000C:
        case 0x0014:
            // The full EDX is the handler's flat address, and zero removes the handler. Pending
            // events are dropped so that a new handler does not receive old ones.
            mouse.handler = r.edx;
            mouse.event_mask = r.ecx & 0xFFFF;
            mouse.events = 0;
            if (dos32_tracing())
                std::fprintf(stderr, "dos32: mouse handler %08X mask %x\n", mouse.handler,
                             mouse.event_mask);
            break;
        case 0x001B:
            set16(r.ebx, 50);
            set16(r.ecx, 50);
            set16(r.edx, 50);
            break;
        case 0x0024:
            set16(r.ebx, 0x0626);
            set16(r.ecx, 0x0400);
            break;
        // These functions are accepted without effect: registers stay as they are and nothing is
        // reported.
        case 0x000A:
        case 0x000F:
        case 0x0010:
        case 0x0013:
        case 0x001A:
        case 0x001D:
            break;
        default:
            once("int 33h", ax, 0);
            break;
    }
}
const IntServiceRegistration int33_reg{0x33, int33_service};
}  // namespace

void dos32_mouse(int x, int y, int buttons) {
    {
        std::lock_guard<std::recursive_mutex> lock(input_lock());
        mouse.host_x = x;
        mouse.host_y = y;
        mouse.host_buttons = buttons;
        // Selects the absolute branch of update_driver; dos32_mouse_move selects the relative one.
        mouse.relative = 0;
    }
    mouse_dirty.exchange(1);
}

void dos32_mouse_move(int buttons, double dx, double dy) {
    {
        std::lock_guard<std::recursive_mutex> lock(input_lock());
        // Motion is added up because several host events can arrive between two polls.
        mouse.motion_x += dx;
        mouse.motion_y += dy;
        mouse.host_buttons = buttons;
        mouse.relative = 1;
    }
    mouse_dirty.exchange(1);
}

void mouse_take_host_data(MouseHostData& out) {
    out.x = mouse.host_x;
    out.y = mouse.host_y;
    out.buttons = mouse.host_buttons;
    out.relative = mouse.relative;
    out.motion_x = mouse.motion_x;
    out.motion_y = mouse.motion_y;
    // Cleared once taken, so the same motion is not applied twice.
    mouse.motion_x = mouse.motion_y = 0;
}

void mouse_step(const MouseHostData& data) {
    if (mouse_dirty.exchange(0)) update_driver(data);
    // With interrupts off the events stay pending for a later poll.
    if (mouse.events && mouse.handler && g_if) {
        const u32 m = mouse.events & mouse.event_mask;
        // Cleared before the call, which also discards events outside the handler's mask.
        mouse.events = 0;
        if (m) call_handler(m);
    }
}

void mouse_reset_range() {
    mouse.x_min = mouse.y_min = 0;
    // Below mode 14h the width is 640 units whatever the picture, so in mode 13h one pixel is two
    // units across and one down.
    mouse.x_max = vmode >= 0x14 ? vw - 1 : 639;
    mouse.y_max = (vmode < 0x12 || vmode == 0x13) ? 199 : vh - 1;
}

void mouse_reset_pending() {
    // The lock is recursive, so dos32_input_clear can call this while already holding it.
    std::lock_guard<std::recursive_mutex> lock(input_lock());
    mouse_dirty.store(0);
    mouse.events = 0;
    mouse.motion_x = mouse.motion_y = 0;
}
