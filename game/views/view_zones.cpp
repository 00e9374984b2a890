// What the hot zones of the game view need of the body view and the character panel. Until
// their modules land these hold only the least behaviour: the body view draws no stack counts,
// and the character panel counts as hidden, so its zones are switched off.
#include "game/views/views.h"

#include "runtime/guest/routine.h"

namespace views {
namespace {
constexpr u32 kHotzoneTable = 0x69BB12;
constexpr u32 kHotzoneSize = 27;
constexpr mb::guest::Global<u16> character_panel_enabled{0x69C51E};
}  // namespace

void body_view_cursor_track() {
    mb::guest::FuncScope f(0x43A134);
}

void rvm_hotzones_define(i16 first) {
    mb::guest::FuncScope f(0x477D35);
    if (character_panel_enabled == 0 || first != 0) return;
    for (u32 z = 9; z <= 16; ++z) wr16(kHotzoneTable + kHotzoneSize * z, 0);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x43A134, body_view_cursor_track, Watcom);
MB_GUEST_ROUTINE(0x477D35, rvm_hotzones_define, Watcom);

}  // namespace views
