// The start-up environment checks on this runtime, the memory thresholds, the disk requirement
// and the removal of the previous run's working save files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/crt/program_exit.h"
#include "game/crt/strings.h"
#include "game/startup/exit.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/system/heap_trace.h"
#include "game_folder.h"

namespace {
using namespace startup;
using startup_test::GameFolder;

// Sets the folder that the disk checks look in. Each test calls it inside its guest run, before
// the code that reads the path.
void set_disk_data_path() {
    crt::from_host(disk_data_path.ptr(), "DATA\\");
}

TEST(StartupChecks, OnThisRuntimeEveryCheckPasses) {
    GameFolder folder;
    // Capturing starts before the guest run and ends after it, so the texts printed during exit
    // are caught too.
    testing::internal::CaptureStdout();
    const int code = guest_test::run_guest(
        [] {
            set_disk_data_path();
            // Below the minimum of 470,000 as it stands; the checks raise it by 87,856 and so let
            // it pass.
            conventional_memory_free = 400000;
            full_install = 1;
            startup_checks();
            EXPECT_EQ(vga_info_block_held.get(), 1);
            EXPECT_EQ(startup_video_mode.get(), 0);  // the information block stays zero
            EXPECT_EQ(startup_text_rows.get(), 0);
            EXPECT_EQ(video_state_held.get(), 1);
            EXPECT_EQ(palette_block_held.get(), 1);
            // the size query leaves BX at 16 blocks: 1,024 bytes, first fit after it
            EXPECT_EQ(palette_block - video_state_block, 1024u);
            EXPECT_EQ(disk_cluster_bytes.get(), 32768u);
            EXPECT_EQ(rd16(kDiskFreeInfo + 2), 32767);
            EXPECT_EQ(extended_memory_free.get(), 67108864u);
            // The spare amount is the free extended memory less 6,836,000 bytes: 67,108,864 -
            // 6,836,000 = 60,272,864.
            EXPECT_EQ(spare_extended_memory.get(), 60272864);
            EXPECT_EQ(conventional_memory_free.get(), 400000u + 87856u);
            // Leaves through the game's own exit, so that the registered end texts are printed and
            // the captured output is not empty.
            crt::exit(0);  // the end texts are registered by now
        },
        folder.config(false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(out.empty());
}

TEST(StartupChecks, OldVgaSkipsTheVideoStateButStillReadsThePalette) {
    GameFolder folder;
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      set_disk_data_path();
                      conventional_memory_free = 500000;
                      // With this flag set no video state block is allocated and its pointer stays
                      // 0, while the palette block is still held.
                      old_vga_forced = 1;
                      startup_checks();
                      EXPECT_EQ(video_state_held.get(), 0);
                      EXPECT_EQ(video_state_block.get(), 0u);
                      EXPECT_EQ(palette_block_held.get(), 1);
                      EXPECT_NE(palette_block.get(), 0u);
                  },
                  folder.config(false)),
              0);
}

// Tries both sides of the conventional memory limit, with and without the raise, and checks what
// is left in the globals.
TEST(StartupChecks, MemoryThresholds) {
    struct Case {
        i16 os;
        u32 conventional;
        u8 debug;
        int code;
        u32 extended;  // 0: not checked
        i32 spare;     // -1: not checked
        u32 conventional_after;
    };
    // The minimum is 470,000 bytes. With os 0 the figure is first raised by 87,856, so 382,144
    // just reaches it and 382,143 ends one byte short. With os 2 it is compared unraised, and the
    // 6,580,000 bytes of extended memory lie below the 6,836,000 held back, so the spare amount is
    // 0 and not negative.
    const Case cases[] = {
        {0, 382144, 0, 0, 67108864, 60272864, 470000},  // raised to exactly the minimum
        {0, 382143, 0, 1, 67108864, 60272864, 469999},
        {2, 470000, 0, 0, 6580000, 0, 470000},  // taken as the minimum: no raise
        {2, 469999, 0, 1, 6580000, 0, 469999},
        {0, 400000, 2, 0, 67108864, 0, 487856},  // debug level 2 still raises
        {1, 400000, 0, 0, 0, -1, 487856},
    };
    for (const Case& k : cases) {
        GameFolder folder;
        // The list is shared between runs, and a failing case expects exactly one entry.
        startup_test::fatal_formats().clear();
        const int code = guest_test::run_guest(
            [&] {
                set_disk_data_path();
                os_kind = k.os;
                conventional_memory_free = k.conventional;
                sys::debug_level = k.debug;
                startup_checks();
            },
            folder.config(false));
        EXPECT_EQ(code, k.code) << k.conventional;
        if (k.extended) {
            EXPECT_EQ(extended_memory_free.get(), k.extended);
        }
        // 0 is a real result for the spare amount, so -1 marks the case that skips this check.
        if (k.spare >= 0) {
            EXPECT_EQ(spare_extended_memory.get(), k.spare) << k.conventional;
        }
        // Compared for failing cases as well: the raised figure is stored even when it is too
        // small, as 469,999 shows.
        EXPECT_EQ(conventional_memory_free.get(), k.conventional_after) << k.conventional;
        if (k.code) {
            ASSERT_EQ(startup_test::fatal_formats().size(), 1u);
            // rfind with position 0 matches just at the start of the text. The stored format still
            // has its %d, because the arguments are not filled in.
            EXPECT_EQ(startup_test::fatal_formats()[0].rfind("Mirebrook requires %d bytes of "
                                                             "conventional memory.",
                                                             0),
                      0u);
        }
    }
}

// A full install needs a fixed amount. Otherwise 32,000,000 bytes are added for the data, less the
// rounded size of each group file already in DATA.
TEST(StartupChecks, DiskRequirement) {
    struct Case {
        i16 full;
        std::vector<std::pair<std::string, std::size_t>> data_files;
        i32 required;
    };
    // Equal to 218 clusters of 32,768 bytes. With the 32,000,000 for the data it makes 39,143,424.
    const i32 fixed = 7143424;
    // a rounded size is floor(size / 32768) + 1 clusters
    const i32 big = static_cast<i32>((33000000 / 32768 + 1) * 32768);
    const Case cases[] = {
        {1, {}, fixed},
        {0, {}, 39143424},
        {0, {{"GROUP01", 32768}}, 39143424 - 65536},
        {0, {{"GROUP01", 1}, {"GROUP02", 0}}, 39143424 - 2 * 32768},
        {0, {{"GROUP03", 33000000}}, fixed + 32000000 - big},
        {1, {{"GROUP03", 33000000}}, fixed},
    };
    for (const Case& k : cases) {
        GameFolder folder;
        // resize_file needs an existing file, so the temporary stream on the left of the comma
        // creates it first. The size is then set without writing the bytes.
        for (const auto& [name, size] : k.data_files)
            std::filesystem::resize_file(
                (std::ofstream(folder.root() + "/DATA/" + name), folder.root() + "/DATA/" + name),
                size);
        EXPECT_EQ(guest_test::run_guest(
                      [&] {
                          set_disk_data_path();
                          full_install = k.full;
                          // Set by hand because startup_checks, which finds the cluster size, is
                          // not run here.
                          disk_cluster_bytes = 32768;
                          EXPECT_EQ(disk_space_required(), k.required);
                      },
                      folder.config(false)),
                  0);
    }
}

// The .SAV and .sav files and VOICESHD directly in savegame go, and other names stay. A file of
// the same name in the slot folder game00 stays too, so the removal does not go down into
// subfolders.
TEST(StartupChecks, WorkingSaveFilesOfThePreviousRunAreRemoved) {
    GameFolder folder;
    folder.write("savegame/level01.SAV", "s");
    folder.write("savegame/end_game.sav", "s");
    folder.write("savegame/VOICESHD", "v");
    folder.write("savegame/notes.dat", "n");
    folder.write("savegame/game00/level01.SAV", "slot");
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      set_disk_data_path();
                      conventional_memory_free = 500000;
                      startup_checks();
                  },
                  folder.config(false)),
              0);
    EXPECT_FALSE(folder.exists("savegame/level01.SAV"));
    EXPECT_FALSE(folder.exists("savegame/end_game.sav"));
    EXPECT_FALSE(folder.exists("savegame/VOICESHD"));
    EXPECT_TRUE(folder.exists("savegame/notes.dat"));
    EXPECT_TRUE(folder.exists("savegame/game00/level01.SAV"));
}

TEST(StartupChecks, ClusterRoundingAndDosBlocks) {
    GameFolder folder;
    EXPECT_EQ(guest_test::run_guest(
                  [] {
                      disk_cluster_bytes = 32768;
                      // An exact multiple still takes one more cluster: 32,768 becomes 65,536, and
                      // an empty file takes 32,768.
                      const std::pair<u32, u32> rounded[] = {
                          {0, 32768}, {1, 32768}, {32767, 32768}, {32768, 65536}, {32769, 65536}};
                      for (const auto& [size, expect] : rounded)
                          EXPECT_EQ(cluster_round_up(size), expect) << size;
                      // A cluster size of 0 gives 0 for a size that is not 0, and does not stop
                      // the run.
                      disk_cluster_bytes = 0;
                      EXPECT_EQ(cluster_round_up(12345), 0u);

                      const u32 sel = 0xE80000;
                      // A marker that a successful allocation replaces with its selector.
                      wr16(sel, 0xBEEF);
                      const u32 a = dos_mem_alloc(17, sel);
                      // Taken right after the first block, so the distance between the two shows
                      // the rounded size of the first. It also stays allocated behind the gap that
                      // the release below opens.
                      const u32 b = dos_mem_alloc(64, sel + 2);
                      EXPECT_EQ(b - a, 32u);  // 17 bytes take two paragraphs
                      EXPECT_NE(rd16(sel), 0xBEEF);
                      // The same marker again, to show that a failed allocation returns 0 and
                      // leaves the selector word alone.
                      wr16(sel + 4, 0xBEEF);
                      EXPECT_EQ(dos_mem_alloc(700000, sel + 4), 0u);  // more than the arena
                      EXPECT_EQ(rd16(sel + 4), 0xBEEF);
                      EXPECT_EQ(dos_mem_free(rd16(sel)), 1);
                      EXPECT_EQ(dos_mem_free(rd16(sel)), 1);  // a second release costs nothing
                      // The released gap is the first that fits, so the same size comes back at
                      // the same address.
                      EXPECT_EQ(dos_mem_alloc(17, sel), a);
                  },
                  folder.config(false)),
              0);
}

}  // namespace
