// The save folder tree, the new-game state, the restart of a new game, the reset after a load
// and the level entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/crt/strings.h"
#include "game/loop/main_loop.h"
#include "game/maze/maze.h"
#include "game/scripts/scripts.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/startup/text_frame.h"
#include "game/system/config.h"
#include "game_folder.h"
#include "runtime/guest/routine.h"

namespace {
using namespace startup;
using startup_test::GameFolder;

// Reads a guest word as signed, so that markers such as -1 and -5 compare directly instead of as
// 65535 and 65531.
i16 word(u32 a) {
    return static_cast<i16>(rd16(a));
}

TEST(SaveFolders, CreatedAndTheWorkingFilesRemoved) {
    GameFolder folder;
    folder.write("savegame/bmap.dat", "b");
    folder.write("savegame/inven.txt", "i");
    folder.write("savegame/keep.dat", "k");
    // This slot folder exists before the call, so creating the tree must accept a folder that is
    // already there and keep the save inside it.
    folder.write("savegame/game05/slot.dat", "s");
    EXPECT_EQ(guest_test::run_guest([] { save_folders_create(); }, folder.config(false)), 0);
    // Twenty slots, game00 to game19, with the number always written in two digits.
    for (int n = 0; n < 20; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "savegame/game%02d", n);
        EXPECT_TRUE(folder.exists(name)) << name;
    }
    EXPECT_FALSE(folder.exists("savegame/bmap.dat"));
    EXPECT_FALSE(folder.exists("savegame/inven.txt"));
    EXPECT_TRUE(folder.exists("savegame/keep.dat"));
    EXPECT_TRUE(folder.exists("savegame/game05/slot.dat"));
}

TEST(NewGameReset, TheStateOfANewGameWhateverCameBefore) {
    GameFolder folder;
    guest_test::run_guest(
        [] {
            // The second pass dirties the state again after a full reset, so the expected values
            // cannot come from memory that simply started out right.
            for (int pass = 0; pass < 2; ++pass) {
                // whatever the game before left
                for (u32 a = 0x69C2C4; a < 0x69C2EA; ++a) wr8(a, 0x5A);
                wr16(0x69C3C6, 1);
                wr8(0x69CAF7, 1);
                wr16(0x67E0E0 + 4 * 127 + 2, 0);
                EXPECT_EQ(new_game_reset(), 1);
                EXPECT_EQ(word(0x69C3C6), 3);  // fade_mode: held dark
                EXPECT_EQ(rd8(0x69CAF7), 0);   // game_won
                EXPECT_EQ(rd32(0x699DF4), 0x42C36Au);
                EXPECT_EQ(word(0x69C6A8), -5);  // held_item
                EXPECT_EQ(word(0x69C69C), -4);  // carried_first
                EXPECT_EQ(word(0x69C6E2), 1);   // maze14_switch_a
                // These nine words end at 0x69C2E9, the last byte dirtied above. Before them, from
                // 0x69C2C4, lie the two ten-byte counter records checked next, so all 38 dirtied
                // bytes belong to one of these three pieces.
                for (u32 i = 0; i < 9; ++i) EXPECT_EQ(word(0x69C2D8 + 2 * i), -1);
                // the timed counters from their built-in defaults
                EXPECT_EQ(word(0x69C2C4 + 2), 2);
                EXPECT_EQ(word(0x69C2C4 + 4), -1);
                EXPECT_EQ(rd32(0x69C2C4 + 6), 0u);
                EXPECT_EQ(word(0x69C2CE + 2), 5);
                EXPECT_EQ(rd32(0x69C2CE + 6), 21600u);
                EXPECT_EQ(word(0x67E0E0 + 4 * 127), 0);
                EXPECT_EQ(word(0x67E0E0 + 4 * 127 + 2), -1);
                // One fill value for each row of 22 bytes. The rows lie back to back, so row 1
                // starts at 0x699A70 + 22 and the whole table takes 176 bytes.
                const u8 rows[8] = {255, 2, 2, 2, 255, 255, 2, 255};
                for (u32 r = 0; r < 8; ++r)
                    for (u32 i = 0; i < 22; ++i) EXPECT_EQ(rd8(0x699A70 + 22 * r + i), rows[r]);
                EXPECT_EQ(sys::cfg_mouse_option.get(), 2);
            }
            // an option set from CONFIG stays through every new game
            sys::cfg_mouse_option = 1;
            new_game_reset();
            EXPECT_EQ(sys::cfg_mouse_option.get(), 1);
        },
        folder.config(false));
}

TEST(Restart, ANewGameStartsAtTheStartAndAfterALoadTheScreenIsNotDark) {
    GameFolder folder;
    guest_test::run_guest(
        [] {
            // Each value set here differs from the one a new game starts with, so every check
            // below proves that game_restart wrote it.
            maze::current_maze = 7;
            maze::party_x = 2;
            maze::party_y = 9;
            maze::party_facing = 0;
            maze::graphics_set_loaded = 4;
            EXPECT_EQ(game_restart(), 1);
            EXPECT_EQ(maze::current_maze.get(), 15);
            EXPECT_EQ(maze::party_x.get(), 16);
            EXPECT_EQ(maze::party_y.get(), 3);
            EXPECT_EQ(maze::party_facing.get(), 2);
            EXPECT_EQ(maze::graphics_set_loaded.get(), -1);
            EXPECT_EQ(word(0x69C3C6), 3);

            wr8(0x69CAF7, 1);  // the game before was won
            wr16(0x69C4F6, 4);
            wr16(0x69C4D6, 2);
            wr16(0x69C4E0, 7);
            maze::graphics_set_loaded = 4;
            EXPECT_EQ(game_after_load_reset(), 1);
            // The restart above left this word at 3, a dark screen. After a load it has to become
            // 0, or the loaded game would stay dark.
            EXPECT_EQ(word(0x69C3C6), 0);
            EXPECT_EQ(rd8(0x69CAF7), 0);
            EXPECT_EQ(word(0x69C4F6), -1);  // hotzone_current
            EXPECT_EQ(word(0x69C4D6), 0);   // proxmap_loaded
            EXPECT_EQ(word(0x69C4E0), -1);  // drop_x
            EXPECT_EQ(maze::graphics_set_loaded.get(), -1);
            EXPECT_EQ(maze::current_maze.get(), 15);  // what the load read stays
        },
        folder.config(false));
}

// The level initialiser and the arrival handler of the level-entry tests.
std::vector<i32> inits;
// Both lists live on the host side and outlast the guest run, so the checks can follow it. A test
// clears what it uses first, since the tests share them.
std::vector<i32> events;
void init_recorder(i32 maze) {
    inits.push_back(maze);
}
i16 arrival_recorder(i32 event) {
    events.push_back(event);
    return 1;
}
// Binds the recorders to fixed guest addresses with the Watcom calling convention. Guest code can
// then reach them through the function tables into which the tests write these addresses.
MB_GUEST_ROUTINE(0x07400000, init_recorder, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x07400010, arrival_recorder, mb::guest::Watcom);

TEST(LevelEntry, ResetsTheLevelTablesRunsTheMazeInitAndSendsTheArrival) {
    GameFolder folder;
    inits.clear();
    events.clear();
    guest_test::run_guest(
        [] {
            // The init table holds one 4-byte address per maze number, so maze 7 has its entry at
            // offset 28. The cell handler goes into the first entry of its own table, the one that
            // level_enter picks here.
            wr32(scripts::kLevelInitTable + 4 * 7, 0x07400000);
            wr32(maze::kCellHandlerTable, 0x07400010);
            // Fills all ten slots with nonzero values, so the zeros read after level_enter show
            // that it cleared each of the three word tables.
            for (u32 s = 0; s < 10; ++s) {
                wr16(maze::kLevelSlotActive + 2 * s, 1);
                wr16(maze::kLevelSlotCountdown + 2 * s, 5);
                wr16(maze::kLevelSlotX + 2 * s, 3);
            }
            maze::level_slot_fired = 4;
            loop::screen_mode = 5;
            maze::frame_backdrop_shift = 255;
            maze::current_maze = 7;
            level_enter();
            for (u32 s = 0; s < 10; ++s) {
                EXPECT_EQ(rd16(maze::kLevelSlotActive + 2 * s), 0);
                EXPECT_EQ(rd16(maze::kLevelSlotCountdown + 2 * s), 0);
                EXPECT_EQ(rd16(maze::kLevelSlotX + 2 * s), 0);
            }
            EXPECT_EQ(maze::level_slot_fired.get(), -1);
            EXPECT_EQ(loop::screen_mode.get(), 0);
            EXPECT_EQ(maze::frame_backdrop_shift.get(), 0);
            EXPECT_EQ(maze::current_cell_handler.get(), 0x07400010u);
            EXPECT_EQ(maze::view_rebuild.get(), 1);
        },
        folder.config(false));
    // Comparing the whole list checks the count as well as the value: one initialiser call with
    // the maze number 7, and one arrival call with event 1.
    EXPECT_EQ(inits, std::vector<i32>{7});
    EXPECT_EQ(events, std::vector<i32>{1});
}

TEST(LevelEntry, AMazeOutsideTheTableEndsTheProgramInsteadOfCallingThrough) {
    // The accepted numbers end at 22, so 23 is the first one past the table. Maze 0 is refused
    // too, although the table has a word for it.
    for (const i16 maze : {i16(0), i16(23), i16(-1), i16(0x7FFF)}) {
        GameFolder folder;
        inits.clear();
        startup_test::fatal_formats().clear();
        const int code = guest_test::run_guest(
            [maze] {
                // the words after the table: a call through them would reach the recorder
                wr32(scripts::kLevelInitTable + 4 * 23, 0x07400000);
                // Entry 0 also gets the recorder, so a call for maze 0 would show in inits just as
                // one for maze 23 would.
                wr32(scripts::kLevelInitTable, 0x07400000);
                maze::current_maze = maze;
                level_enter();
            },
            folder.config(false));
        // The 1 comes from the fatal-error hook, which records the format and calls game_exit(1),
        // so level_enter never gets as far as an initialiser.
        EXPECT_EQ(code, 1) << maze;
        EXPECT_TRUE(inits.empty()) << maze;
        EXPECT_EQ(startup_test::fatal_formats().size(), 1u);
    }
}

TEST(ModuleUtilities, FilesDeleteMatchingRemovesBareNamesInTheCurrentDirectory) {
    GameFolder folder;
    folder.write("DATA/GROUP01", "g");
    folder.write("DATA/GROUP24", "g");
    folder.write("A.TMP", "t");
    folder.write("B.tmp", "t");
    folder.write("C.DAT", "d");
    // A directory whose name fits the *.TMP pattern; it has to survive, as only files are deleted.
    std::filesystem::create_directories(folder.root() + "/D.TMP");
    guest_test::run_guest(
        [] {
            TextFrame t;
            files_delete_matching(t.text("NOTHING\\*.*").addr());
            // The pattern finds GROUP01 and GROUP24 inside DATA, but the delete uses the bare name
            // in the current directory. No such files lie there, so nothing is removed and the two
            // in DATA stay.
            files_delete_matching(t.text("DATA\\*.*").addr());
            files_delete_matching(t.text("*.TMP").addr());
            // Asking twice leaves the word at 1: it is a flag and not a count of requests.
            view_redraw_request();
            view_redraw_request();
            EXPECT_EQ(rd16(0x69C3D2), 1);
        },
        folder.config(false));
    EXPECT_TRUE(folder.exists("DATA/GROUP01"));
    EXPECT_TRUE(folder.exists("DATA/GROUP24"));
    EXPECT_FALSE(folder.exists("A.TMP"));
    EXPECT_FALSE(folder.exists("B.tmp"));
    EXPECT_TRUE(folder.exists("C.DAT"));
    EXPECT_TRUE(folder.exists("D.TMP"));
}

}  // namespace
