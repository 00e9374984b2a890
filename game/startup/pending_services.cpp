// Least behaviour of the routines of the system services and the 2D graphics layer that the
// start-up relies on and that their modules do not define yet, as weak definitions: a module's
// own definition replaces each of them at link time. None of these is registered at a guest
// address.
#include "game/crt/dos_call.h"
#include "game/startup/graphics_services.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/image.h"

#define MB_PENDING __attribute__((weak))

namespace {
// the pointer to the bytes after the screen buffer, as the image holds it
MB_GUEST_DATA(0x4ECD09, u32, screen_margin_bottom_init, 0x672A70);
}  // namespace

namespace sys {

MB_PENDING void hotzones_init() {}
MB_PENDING void hotzone_save_three() {}
MB_PENDING void hotzones_reset_game_view() {}

}  // namespace sys

namespace gfx {

MB_PENDING u16 video_mouse_init() {
    crt::DosRegs r;
    r.eax = 0x0013;
    crt::int_call(0x10, r);
    r = {};
    crt::int_call(0x33, r);
    return (r.eax & 0xFFFF) ? 1 : 0;
}

MB_PENDING void cursor_place(i32, i32) {}
MB_PENDING void cursor_set_shape(i32) {}

}  // namespace gfx
