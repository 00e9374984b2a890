/*
 * Supplies the maze initialisation routines and the guest table that lists their addresses, along
 * with a few small helpers for markers, zones and the party's position. Each address is written
 * twice, once in the macro line that defines and registers a routine and once in the table, and
 * the two must agree. The routines share one template body that only opens a function scope, so
 * running one changes no game state here. The helpers work directly on guest memory words, or hand
 * the call on to the main loop.
 */
#include "game/scripts/scripts.h"

#include <array>

#include "game/loop/main_loop.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace scripts {
namespace {
constexpr mb::guest::Global<i16> cell_marker_free_head{0x69C4E8};

// The maze initialisation routines. Until the maze scripts land each does nothing.
template <u32 Va>
void level_init(i32) {
    mb::guest::FuncScope f(Va);
}

using mb::guest::Watcom;
// One address serves both as the template argument and as the registered location, so a routine's
// scope and its registration cannot drift apart.
#define MB_LEVEL_INIT(va, name) \
    void name(i32 maze) {       \
        level_init<va>(maze);   \
    }                           \
    MB_GUEST_ROUTINE(va, name, Watcom)

MB_LEVEL_INIT(0x44DD09, level01_init);
MB_LEVEL_INIT(0x44F68A, level02_init);
MB_LEVEL_INIT(0x4518F2, level03_init);
MB_LEVEL_INIT(0x43FF17, level04a_init);
MB_LEVEL_INIT(0x440C30, level04b_init);
MB_LEVEL_INIT(0x441917, level05a_init);
MB_LEVEL_INIT(0x4422BE, level05b_init);
MB_LEVEL_INIT(0x443C59, level06a_init);
MB_LEVEL_INIT(0x444A22, level06b_init);
MB_LEVEL_INIT(0x4522C8, level07_init);
MB_LEVEL_INIT(0x454763, level08_init);
MB_LEVEL_INIT(0x45629E, level09_init);
MB_LEVEL_INIT(0x445AA4, level10a_init);
MB_LEVEL_INIT(0x446DDC, level10b_init);
MB_LEVEL_INIT(0x43F69A, level01a_init);
MB_LEVEL_INIT(0x457983, level12_init);
MB_LEVEL_INIT(0x447A1C, level13a_init);
MB_LEVEL_INIT(0x4490DA, level13b_init);
MB_LEVEL_INIT(0x449A3B, level13c_init);
MB_LEVEL_INIT(0x449EF3, level13d_init);
MB_LEVEL_INIT(0x44B25C, level13e_init);
MB_LEVEL_INIT(0x425708, end_game_init);

using LevelTable = std::array<u32, kLevelCount + 1>;
// Entry 0 is a zero, so that maze 1 finds 0x44DD09 and maze 22 finds 0x425708. Order matters more
// than the names: maze 5 gets level04b_init and maze 15 gets level01a_init. A list shorter than
// the array would leave zero addresses at its end.
MB_GUEST_DATA(kLevelInitTable, LevelTable, level_init_table,
              {0,        0x44DD09, 0x44F68A, 0x4518F2, 0x43FF17, 0x440C30, 0x441917, 0x4422BE,
               0x443C59, 0x444A22, 0x4522C8, 0x454763, 0x45629E, 0x445AA4, 0x446DDC, 0x43F69A,
               0x457983, 0x447A1C, 0x4490DA, 0x449A3B, 0x449EF3, 0x44B25C, 0x425708});
}  // namespace

void cell_markers_reset() {
    cell_marker_free_head = 0;
}
void npc_zone_clear_forward() {
    loop::npc_zone_clear();
}
void hotzones_clear_first_three() {}

// 0 while the party stands on cells x 26..28 of row y 6, else 1.
i32 party_outside_spot_26_6() {
    mb::guest::FuncScope f(0x45C389);
    const i16 x = static_cast<i16>(rd16(0x69C698)), y = static_cast<i16>(rd16(0x69C69A));
    // Both ends of the range count: (26, 6) and (28, 6) give 0, while (29, 6) and (27, 5) give 1.
    return (y == 6 && x >= 26 && x <= 28) ? 0 : 1;
}

MB_GUEST_ROUTINE(0x4932BD, cell_markers_reset, Watcom);
MB_GUEST_ROUTINE(0x45C389, party_outside_spot_26_6, Watcom);
MB_GUEST_ROUTINE(0x45C7E5, hotzones_clear_first_three, Watcom);

}  // namespace scripts
