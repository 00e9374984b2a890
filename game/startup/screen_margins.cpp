// Start value of a pointer the start-up reads (the address of the bytes after the screen
// buffer, as the image holds it), and the placeholder of the pointer shape at level entry.
#include "runtime/guest/image.h"

namespace {
MB_GUEST_DATA(0x4ECD09, u32, screen_margin_bottom_init, 0x672A70);
}  // namespace

namespace gfx {
__attribute__((weak)) void cursor_set_shape(i32) {}
}  // namespace gfx
