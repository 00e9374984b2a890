// The start-up road from the program's real entry to the main loop, and the variations of the
// command words, CONFIG's first lines, the install marker and the open-files test.
#include <gtest/gtest.h>

#include <string>

#include "game/crt/dos_call.h"
#include "game/crt/strings.h"
#include "game/loop/main_loop.h"
#include "game/maze/maze.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/views/views.h"
#include "game_folder.h"
#include "support/game_files.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/input.h"

namespace {
using namespace startup;
using startup_test::GameFolder;

// Reads a zero-ended string from guest memory. The tests call it after the run has ended, as the
// memory can still be read then.
std::string text_at(u32 addr) {
    return crt::to_host(crt::gstr(addr));
}

// The level initialiser that the start-up road test puts into the table for maze 15.
struct Entered {
    int calls = 0;
    i32 maze = 0;
    i16 x = 0, y = 0, facing = 0;
    i16 slot_fired = 0;
} entered;
// Copies the position and the fired slot at the moment of level entry, because the main loop and
// the exit path that follow may change the globals before the test looks at them.
void recording_level_init(i32 maze) {
    ++entered.calls;
    entered.maze = maze;
    entered.x = maze::party_x;
    entered.y = maze::party_y;
    entered.facing = maze::party_facing;
    entered.slot_fired = maze::level_slot_fired;
}
MB_GUEST_ROUTINE(0x07200000, recording_level_init, mb::guest::Watcom);

struct RunResult {
    int code;
    std::string out;
};
// Runs the program to its end and returns its exit code with all it printed. The capture starts
// before the run, so messages of an early refusal are included.
RunResult run(const Dos32Config& c) {
    testing::internal::CaptureStdout();
    const int code = dos32_run(c);
    return {code, testing::internal::GetCapturedStdout()};
}
RunResult run_from_entry(const GameFolder& folder, const char* tail = "") {
    return run(folder.config(true, tail));
}

TEST(StartupRoad, FromTheEntryToTheMainLoopWithANewGame) {
    // Bare line feeds and a lower-case key on the third line: the run still has to read this as a
    // full install.
    GameFolder folder("CD=D:\\\nREVERSE=0\nfull=1\n");
    // A private copy of the program image, patched before the start. A run from the real entry
    // gives the test no point at which it could write the table in guest memory itself.
    std::vector<u8> image = mb::guest::recomp_image();
    // The level init table is at 0x4EF10E with 4 bytes per maze, so maze 15 has its entry at
    // 0x4EF14A. Taking off the image base turns that address into an index into the copy.
    const u32 entry15 = 0x4EF10E + 4 * 15 - mb::guest::kImageBase;
    // Stores the recorder's address low byte first, as the guest reads it: 00 00 20 07.
    for (int i = 0; i < 4; ++i) image[entry15 + i] = static_cast<u8>(0x07200000u >> (8 * i));
    Dos32Config c = folder.config(true);
    // The config keeps only a pointer, so the vector must stay alive and must not be resized until
    // the run is over.
    c.image = image.data();
    // The record is shared by the tests of this file, so it is emptied before each run that counts
    // entries.
    entered = {};
    const RunResult r = run(c);

    EXPECT_EQ(r.code, 0);  // the main loop's exit path
    EXPECT_EQ(text_at(cd_root_path.address()), "D:\\");
    EXPECT_EQ(text_at(cd_data_path.address()), "D:\\DATA\\");
    EXPECT_EQ(text_at(voices_path.address()), "D:\\DATA\\VOICES");
    EXPECT_EQ(text_at(movies_path.address()), "D:\\MOVIES\\");
    EXPECT_EQ(text_at(patch_path.address()), "PATCH\\");
    EXPECT_EQ(text_at(disk_data_path.address()), "DATA\\");
    EXPECT_EQ(full_install.get(), 1);
    EXPECT_EQ(kbd_handler_installed.get(), 1);
    EXPECT_EQ(kbd_hook_installed.get(), 1);
    EXPECT_EQ(os_mode.get(), 0);
    EXPECT_EQ(old_vga.get(), 0u);
    // open-files test: every test file was removed again; the install marker stays
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(folder.exists("testfp" + std::to_string(i) + ".dat"));
    EXPECT_TRUE(folder.exists("MB.DAT"));
    EXPECT_TRUE(folder.exists("savegame/game19"));
    // start values and the level entry of the new game
    EXPECT_EQ(entered.calls, 1);
    EXPECT_EQ(entered.maze, 15);
    EXPECT_EQ(entered.x, 16);
    EXPECT_EQ(entered.y, 3);
    EXPECT_EQ(entered.facing, 2);
    EXPECT_EQ(entered.slot_fired, -1);
    EXPECT_EQ(maze::current_cell_handler.get(), maze::kCellHandlerDefaultVa);
    EXPECT_EQ(loop::screen_mode.get(), 0);
    EXPECT_EQ(video_mode_code.get(), 200);
    EXPECT_EQ(rd16(0x69C5CE), 22);                      // hotzone_count
    EXPECT_EQ(static_cast<i16>(rd16(0x67554E)), -100);  // hand_attack_item[3]
    EXPECT_EQ(static_cast<i16>(rd16(0x69C3C6)), 3);     // fade_mode: a new game starts dark
    // The table holds 320 times the row, kept in 16 bits. Row 199 gives 63680; row 205 gives
    // 65600, which wraps to 64 in the next check.
    EXPECT_EQ(rd16(0x673470 + 2 * 199), 63680);         // row_offsets
    EXPECT_EQ(rd16(0x673470 + 2 * 205), 64);
    EXPECT_EQ(rd16(0x69C6C2), 9);   // sfx_volume default
    EXPECT_EQ(rd16(0x69C6A6), 5);   // mouse_sensitivity default
    EXPECT_EQ(rd16(0x69C6D2), 2);   // mouse_option
    EXPECT_EQ(rd8(0x69C796), 'M');  // hand_ptr_group loaded
    EXPECT_EQ(rd8(0x69C7F0), 'M');  // and made the pointer's group
    // The dword behind the letter is the same in both records, so the pointer uses the very group
    // that was loaded and not a second load of it.
    EXPECT_EQ(rd32(0x69C7F1), rd32(0x69C797));
    EXPECT_EQ(rd8(0x69C791), 'G');  // orczap_group emptied
    EXPECT_EQ(startup_video_mode.get(), 0);
    EXPECT_EQ(video_state_held.get(), 1);
    // the end texts ran at the exit: a death text, as the game was not won
    EXPECT_NE(r.out.find("\r\n"), std::string::npos);
    EXPECT_TRUE(r.out.find("Shadow") != std::string::npos ||
                r.out.find("rest sometime") != std::string::npos)
        << r.out;
}

TEST(StartupRoad, ASavedGameOpensTheMenuAndQuittingEndsWithZero) {
    GameFolder folder;
    // A single byte in slot.dat is enough for the start-up to take the folder as a saved game.
    folder.write("savegame/game07/slot.dat", "x");
    std::vector<u8> image = mb::guest::recomp_image();
    const u32 entry15 = 0x4EF10E + 4 * 15 - mb::guest::kImageBase;
    // The recorder is put in for maze 15 here too, so that a new game started by mistake would
    // show up as a call.
    for (int i = 0; i < 4; ++i) image[entry15 + i] = static_cast<u8>(0x07200000u >> (8 * i));
    Dos32Config c = folder.config(true);
    c.image = image.data();
    entered = {};
    EXPECT_EQ(run(c).code, 0);
    EXPECT_EQ(entered.calls, 0);  // no new game entered past the menu
}

TEST(StartupRoad, CommandWordsAreUpperCasedAndReadByPosition) {
    struct Case {
        const char* tail;
        i16 os;
        u32 old_vga;
    };
    // Whole words are compared, so WIN95X sets nothing. The system word counts only in first
    // place, which is why OLD_VGA WIN95 leaves the mode at 0. OLD_VGA is seen in first or second
    // place, but not in third.
    const Case cases[] = {
        {"", 0, 0},         {"win95", 1, 0},         {"WIN95X", 0, 0},
        {"OTHER_OS", 2, 0}, {"WIN95 OLD_VGA", 1, 1}, {"OLD_VGA WIN95", 0, 1},
        {"old_vga", 0, 1},  {"x y OLD_VGA", 0, 0},
    };
    for (const Case& k : cases) {
        GameFolder folder;
        EXPECT_EQ(run_from_entry(folder, k.tail).code, 0) << k.tail;
        EXPECT_EQ(os_mode.get(), k.os) << k.tail;
        EXPECT_EQ(old_vga.get(), k.old_vga) << k.tail;
    }
}

TEST(StartupRoad, VirtualMemoryOfTheExtenderIsRefusedEvenWhenEmpty) {
    GameFolder folder;
    testing::internal::CaptureStdout();
    const int code = guest_test::run_guest(
        [] {
            // an environment that defines DOS4GVM with an empty value
            static const char env[] = "PATH=C:\\\0DOS4GVM=\0\0\1\0C:\\MB.EXE";
            // Lays out a DOS environment at guest address 0: zero-ended strings, an empty one to
            // close the list, then the word 1 and the program's path. The size comes from sizeof
            // because the literal has zeros inside it, where a string length would stop.
            for (u32 i = 0; i < sizeof env; ++i) wr8(i, static_cast<u8>(env[i]));
            // A one-entry argv built by hand, because this run calls game_main directly and skips
            // the entry code that would make one.
            wr32(0xE80100, 0xE80200);
            crt::from_host(crt::gstr(0xE80200), "C:\\MB.EXE");
            game_main(1, 0xE80100);
        },
        folder.config(false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("ERROR:  Mirebrook cannot run with virtual memory active."),
              std::string::npos);
    EXPECT_FALSE(folder.exists("MB.DAT"));
}

TEST(StartupRoad, ConfigLines) {
    struct Case {
        const char* config;
        int code;
        const char* root;  // or the fatal message
        i16 full;
        const char* master = nullptr;  // in the game folder, for roots that do not name the disc
    };
    const char* const kNoCd = "Can't determine CDROM location.";
    // The two roots lie on either side of the length limit: 132 characters are accepted and 133
    // are refused with the CDROM message.
    const std::string long_root(133, 'A');
    const std::string fits_root(132, 'A');
    const std::string long_line = "CD=" + std::string(150, 'B') + "\nFULL=1\nFULL=1\n";
    // The X and Y lines are needed because CONFIG must have at least three lines; with two, the
    // run ends with the read error instead of reaching the check of the root.
    const std::string at_limit = "CD=" + fits_root + "\nX\nY\n";
    // The root is used just as typed, with no backslash added. The data folder of this root is
    // therefore named by the 132 letters followed directly by DATA, inside the game folder.
    const std::string at_limit_master = fits_root + "DATA/MASTER";
    const std::string over_limit = "CD=" + long_root + "\nX\nY\n";
    // FULL counts only on the third line and without spaces around the equals sign. FULL=10 still
    // sets it, as what follows the 1 is not looked at. The root is stored in upper case, whatever
    // the case in CONFIG.
    const Case cases[] = {
        {"CD=D:\\\nreverse=0\nfull=1\nsound=0\nmusic=A009\nsoundio=220\nmusicio=388\ndma=1\nirq=7\n", 0,
         "D:\\", 1},
        {"CD=D:\\\r\nreverse=0\r\nfull=1\r\nsound=0\r\nmusic=A009\r\nsoundio=220\r\nmusicio=388\r\n"
         "dma=1\r\nirq=7\r\n",
         0, "D:\\", 1},
        {"cd=e:\\games\\\nx\nFULL=1\n", 0, "E:\\GAMES\\", 1, "GAMES/DATA/MASTER"},
        {"CD=D:\\\nFULL=1\nother\n", 0, "D:\\", 0},
        {"CD=D:\\\nx\nFULL = 1\n", 0, "D:\\", 0},
        {"CD=D:\\\nx\nFULL=0\n", 0, "D:\\", 0},
        {"CD=D:\\\nx\nFULL=10\n", 0, "D:\\", 1},
        {"CD=E:\nx\ny\n", 0, "E:", 0, "DATA/MASTER"},
        {"CD=D:\\\nonly two lines\n", 1, "Unable to read from file\n", 0},
        {"DRIVE=D:\\\nx\ny\n", 1, kNoCd, 0},
        {at_limit.c_str(), 0, fits_root.c_str(), 0, at_limit_master.c_str()},
        {over_limit.c_str(), 1, kNoCd, 0},
        {long_line.c_str(), 1, kNoCd, 0},
    };
    for (const Case& k : cases) {
        GameFolder folder(k.config);
        startup_test::fatal_formats().clear();
        // the MASTER directory where the root puts the disc's data folder
        if (k.master) {
            folder.write(k.master, startup_test::master_directory());
            std::string voices = k.master;
            // Swaps the last six characters, MASTER, for a name of the same length, so VOICES
            // lands in the same folder.
            voices.replace(voices.size() - 6, 6, "VOICES");
            folder.write(voices, guest_test::empty_voices());
        }
        const RunResult r = run_from_entry(folder);
        EXPECT_EQ(r.code, k.code) << k.config;
        if (k.code != 0) {
            ASSERT_EQ(startup_test::fatal_formats().size(), 1u) << k.config;
            // In a case that fails, the root field holds the expected fatal format, not a path.
            EXPECT_EQ(startup_test::fatal_formats()[0], k.root);
            // a refused root leaves every path buffer and what follows them untouched
            EXPECT_EQ(text_at(cd_root_path.address()), "") << k.config;
            EXPECT_EQ(rd32(0x4ECD09), 0x672A70u) << k.config;
            continue;
        }
        EXPECT_EQ(text_at(cd_root_path.address()), k.root) << k.config;
        EXPECT_EQ(text_at(cd_data_path.address()), std::string(k.root) + "DATA\\");
        EXPECT_EQ(text_at(voices_path.address()), std::string(k.root) + "DATA\\VOICES");
        EXPECT_EQ(text_at(movies_path.address()), std::string(k.root) + "MOVIES\\");
        EXPECT_EQ(full_install.get(), k.full) << k.config;
    }
    GameFolder missing;
    // The constructor has already written a CONFIG, so the file has to be taken away afterwards to
    // test the start without one.
    std::remove((missing.root() + "/CONFIG").c_str());
    startup_test::fatal_formats().clear();
    EXPECT_EQ(run_from_entry(missing).code, 1);
    EXPECT_EQ(startup_test::fatal_formats(),
              std::vector<std::string>{"ERROR:  Cannot find CONFIG file.  Please run SETUP."});
}

TEST(StartupRoad, InstallMarkerAndFirstStartCleanUp) {
    GameFolder folder;
    folder.write("DATA/GROUP01", "g1");
    folder.write("DATA/GROUP24", "g24");
    folder.write("GROUP24", "stray copy in the current directory");
    folder.write("KEEP.TXT", "k");
    // No MB.DAT exists yet, so this counts as the first start and the clean-up runs. It takes the
    // names found in DATA and deletes them from the current directory, which is why KEEP.TXT, with
    // no namesake there, stays.
    EXPECT_EQ(run_from_entry(folder).code, 0);
    EXPECT_TRUE(folder.exists("MB.DAT"));
    EXPECT_TRUE(folder.exists("DATA/GROUP01"));
    EXPECT_TRUE(folder.exists("DATA/GROUP24"));
    EXPECT_FALSE(folder.exists("GROUP24"));  // same name as a file inside DATA
    EXPECT_TRUE(folder.exists("KEEP.TXT"));
    // the next start finds the marker and removes nothing
    folder.write("GROUP24", "again");
    EXPECT_EQ(run_from_entry(folder).code, 0);
    EXPECT_TRUE(folder.exists("GROUP24"));
}

TEST(StartupRoad, TooFewFilesAsksForMoreAndEndsAfterAKey) {
    struct Case {
        u32 free_handles;  // DOS handles left for the test files
        const char* tail;
        const char* more;
    };
    // The message names what is missing from 15: with 12 handles left it asks for 3 more, with
    // none for 15. Under WIN95 the figure is 3 lower, so none left gives 12.
    const Case cases[] = {{12, "", "increase the number by 3."},
                          {0, "", "increase the number by 15."},
                          {0, "WIN95", "increase the number by 12."}};
    for (const Case& k : cases) {
        GameFolder folder;
        Dos32Config c = folder.config(false, k.tail);
        testing::internal::CaptureStdout();
        const int code = guest_test::run_guest(
            [&] {
                // take every DOS handle but the ones the test may have
                const u32 name = 0xE80000;
                crt::from_host(crt::gstr(name), "CONFIG");
                // Opens CONFIG again and again without closing it, so each call uses up a handle.
                // For 12 free handles that is 47 opens out of 59.
                for (u32 i = 0; i < 59 - k.free_handles; ++i) {
                    crt::DosRegs r;
                    // DOS function 3Dh opens an existing file, here with access mode 0 for
                    // reading; edx points to the name.
                    r.eax = 0x3D00;
                    r.edx = name;
                    crt::dos(r);
                }
                // Scan code 0x1C is Enter, pressed and then released. It is queued before
                // game_main starts, since nobody could press it during the wait and the run would
                // not end.
                dos32_key(0x1C, 1);  // the player's key for the wait
                dos32_key(0x1C, 0);
                const u32 argv = 0xE80100;
                crt::from_host(crt::gstr(0xE80200), "C:\\MB.EXE");
                crt::from_host(crt::gstr(0xE80210), k.tail);
                wr32(argv, 0xE80200);
                wr32(argv + 4, 0xE80210);
                // The word count must match the argv built above: an empty tail means that the
                // program name stands alone, so the second pointer is not counted.
                game_main(*k.tail ? 2 : 1, argv);
            },
            c);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 1) << k.more;
        EXPECT_NE(out.find("at least 15 files can be open"), std::string::npos);
        EXPECT_NE(out.find(k.more), std::string::npos) << out;
        EXPECT_NE(out.find("Press <ENTER> key to return to OS. "), std::string::npos);
        // the files opened before the refused one are closed and removed (the runtime's refused
        // create may leave the refused one behind, which the start-up does not touch)
        for (u32 i = 0; i < k.free_handles; ++i)
            EXPECT_FALSE(folder.exists("testfp" + std::to_string(i) + ".dat")) << i << k.more;
        EXPECT_FALSE(folder.exists("MB.DAT"));  // the start-up ended before the marker
    }
}

}  // namespace

namespace {
TEST(StartupRoad, SettingsThatConfigLeftOutGetTheirDefaults) {
    struct Case {
        const char* words;
        u16 music, sfx, mouse;
        u32 svga, speed;
    };
    // A volume of 0 given in CONFIG must stay 0 and not be taken for a missing setting, which
    // would get 9. The other rows change one or two settings and expect the rest at their
    // defaults.
    const Case cases[] = {
        {"", 9, 9, 5, 0, 0},
        {"SFX_VOL=0 MUSIC_VOL=0", 0, 0, 5, 0, 0},
        {"VIDEO=SVGA MOUSE_SEN=2", 9, 9, 2, 1, 0},
        {"VIDSPEED=FAST", 9, 9, 5, 0, 2},
    };
    for (const Case& k : cases) {
        // The first three lines are read by position, so the setting words go on a fourth line,
        // where several may stand side by side.
        GameFolder folder(std::string("CD=D:\\\nX\nFULL=0\n") + k.words + "\n");
        EXPECT_EQ(run_from_entry(folder).code, 0) << k.words;
        EXPECT_EQ(rd16(0x69C6C6), k.music) << k.words;
        EXPECT_EQ(rd16(0x69C6C2), k.sfx) << k.words;
        EXPECT_EQ(rd16(0x69C6A6), k.mouse) << k.words;
        EXPECT_EQ(rd32(0x699DD0), k.svga) << k.words;
        EXPECT_EQ(rd32(0x699DD4), k.speed) << k.words;
    }
}

TEST(StartupRoad, EveryInterfaceGroupIsRequired) {
    GameFolder folder;
    // Removes one group from the middle of the list after the constructor has written them all.
    // The groups are loaded in a fixed order, so those before it are in memory when the error
    // comes and those after it are not.
    std::remove((folder.root() + "/PATCH/rvmrings.msp").c_str());
    // The list keeps the errors of earlier tests, and a new GameFolder does not empty it, so the
    // count of 1 below needs this.
    startup_test::fatal_formats().clear();
    EXPECT_EQ(run_from_entry(folder).code, 1);
    EXPECT_EQ(startup_test::fatal_formats().size(), 1u);
    EXPECT_EQ(rd8(0x69C7B4), 0);    // scroll.msp, after it, never loaded
    EXPECT_EQ(rd8(0x69C7AA), 'M');  // rvm.msp, before it, loaded
}
}  // namespace
