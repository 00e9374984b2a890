// The program's orderly end: the exit codes the host receives, the unfinished save removed, the
// debug log closed before the exit handlers, and a second pass that frees nothing twice.
#include "game/startup/exit.h"

#include <gtest/gtest.h>

#include "game/crt/heap.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup_globals.h"
#include "game/startup/text_frame.h"
#include "game/system/heap_trace.h"
#include "game/views/views.h"
#include "game_folder.h"
#include "runtime/guest/routine.h"

namespace {
using namespace startup;
using startup_test::GameFolder;

TEST(GameExit, TheHostReceivesTheLowByteOfTheCode) {
    GameFolder folder;
    const std::pair<i32, int> codes[] = {{0, 0}, {1, 1}, {97, 97}, {999, 231}, {-1, 255}};
    for (const auto& [code, host] : codes)
        EXPECT_EQ(guest_test::run_guest([c = code] { game_exit(c); }, folder.config(false)), host);
}

TEST(GameExit, AnUnfinishedSaveLeavesNoFilesBehind) {
    GameFolder folder;
    folder.write("savegame/game03/slot.dat", "partial");
    folder.write("savegame/game03/bmap.dat", "partial");
    folder.write("savegame/game04/slot.dat", "kept");
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      views::save_slot_in_progress = 3;
                      game_exit(0);
                  },
                  folder.config(false)),
              0);
    EXPECT_FALSE(folder.exists("savegame/game03/slot.dat"));
    EXPECT_FALSE(folder.exists("savegame/game03/bmap.dat"));
    EXPECT_TRUE(folder.exists("savegame/game04/slot.dat"));
    EXPECT_EQ(views::save_slot_in_progress.get(), -1);

    // with no save under way nothing is deleted
    EXPECT_EQ(guest_test::run_guest([] { game_exit(0); }, folder.config(false)), 0);
    EXPECT_TRUE(folder.exists("savegame/game04/slot.dat"));
}

// Exit handlers of the tests below, at test addresses.
u32 seen_debug_log = 1;
u32 second_pass_block = 0, reused_block = 0, later_block = 0;
constexpr u32 kBlockSize = 22783;

void debug_log_reader() {
    seen_debug_log = sys::debug_log;
}
// Runs first: takes the freed shade table's block and ends the program a second time.
void reenter_exit() {
    reused_block = crt::malloc(kBlockSize);
    game_exit(5);
}
// Runs after the second pass: a block of the same size lands where the shade table was only
// when that pass freed it a second time.
void after_second_pass() {
    later_block = crt::malloc(kBlockSize);
}
MB_GUEST_RAW(0x07300000, debug_log_reader);
MB_GUEST_RAW(0x07300010, reenter_exit);
MB_GUEST_RAW(0x07300020, after_second_pass);

TEST(GameExit, TheDebugLogIsClosedBeforeTheExitHandlersRun) {
    GameFolder folder;
    seen_debug_log = 1;
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      startup::TextFrame t;
                      sys::debug_log = crt::fopen(t.text("tovak.log"), t.text("w"));
                      ASSERT_NE(sys::debug_log.get(), 0u);
                      crt::atexit(0x07300000);
                      game_exit(0);
                  },
                  folder.config(false)),
              0);
    EXPECT_EQ(seen_debug_log, 0u);
}

TEST(GameExit, ASecondPassFreesTheShadeTableOnlyOnce) {
    GameFolder folder;
    second_pass_block = reused_block = later_block = 0;
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      gfx::shade_table_block = crt::malloc(kBlockSize);
                      second_pass_block = gfx::shade_table_block;
                      crt::atexit(0x07300020);
                      crt::atexit(0x07300010);
                      game_exit(0);
                  },
                  folder.config(false)),
              5);
    EXPECT_EQ(reused_block, second_pass_block);  // the first pass freed it
    EXPECT_NE(later_block, 0u);
    EXPECT_NE(later_block, reused_block);  // the second did not free it again
}

TEST(GameExit, TablesClearedAtStartUpAndNothingBesideThem) {
    GameFolder folder;
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      for (u32 a = 0x675540; a < 0x675F20; ++a) wr8(a, 0xAB);
                      game_tables_clear();
                      u32 cleared = 0;
                      for (u32 a = 0x675540; a < 0x675F20; ++a) cleared += rd8(a) == 0;
                      EXPECT_EQ(cleared, 2496u);
                      EXPECT_EQ(rd8(0x675557), 0xAB);  // just before lastpc_pieces
                      EXPECT_EQ(rd8(0x675558), 0);
                      EXPECT_EQ(rd8(0x675F18), 0xAB);  // just after reserved_table_a
                      EXPECT_EQ(rd8(0x675F17), 0);
                  },
                  folder.config(false)),
              0);
}

}  // namespace
