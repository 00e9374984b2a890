/*
 * Removes the mazes' state files, building each path from a name table kept in guest memory.
 */
#include "game/saves/saves.h"

#include <array>
#include <string>

#include "game/crt/dos_files.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace saves {
namespace {
using NameTable = std::array<std::array<char, kMazeNameBytes>, 23>;
// The longest names have 8 characters, which leaves the ninth byte for the terminator.
MB_GUEST_DATA(kMazeNameTable, NameTable, maze_name_table,
              {{{"level00"},  {"level01"},  {"level02"},  {"level03"},  {"level04a"}, {"level04b"},
                {"level05a"}, {"level05b"}, {"level06a"}, {"level06b"}, {"level07"},  {"level08"},
                {"level09"},  {"level10a"}, {"level10b"}, {"level01a"}, {"level12"},  {"level13a"},
                {"level13b"}, {"level13c"}, {"level13d"}, {"level13e"}, {"end_game"}}});
}  // namespace

void level_state_files_delete() {
    // Entry 0, "level00", is passed over; 22 is the last entry, "end_game".
    for (u32 maze = 1; maze <= 22; ++maze) {
        const std::string name =
            "savegame\\" + crt::to_host(crt::gstr(kMazeNameTable + kMazeNameBytes * maze)) + ".SAV";
        const u32 saved = g_esp;
        // Makes room for the name and its terminator, rounded down to a multiple of 4: a
        // 20-character path takes 24 bytes from an aligned stack.
        g_esp = (g_esp - static_cast<u32>(name.size()) - 1) & ~3u;
        crt::from_host(crt::gstr(g_esp), name);
        // The result is ignored, so a file that does not exist does not stop the loop.
        crt::remove(crt::gstr(g_esp));
        g_esp = saved;
    }
}

MB_GUEST_ROUTINE(0x44CD3A, level_state_files_delete, mb::guest::Watcom);

}  // namespace saves
