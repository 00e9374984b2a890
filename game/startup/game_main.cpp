// The guest program's main routine from its entry to the main loop: the DOS surroundings, the
// services that everything needs, the disc and install lines of CONFIG with the data paths, the
// install marker, the game systems, the opening movies and sound, and the choice between the
// start-up menu and a new game.
#include <string>

#include "game/crt/dos_call.h"
#include "game/crt/dos_files.h"
#include "game/crt/environment.h"
#include "game/crt/format.h"
#include "game/crt/path_split.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "game/loop/main_loop.h"
#include "game/movies/movies.h"
#include "game/sound/sound.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "game/views/views.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
using crt::gstr;

constexpr u32 kFatalErrorVa = 0x41AF20;
constexpr u32 kLineBytes = 144;
constexpr u32 kMaxTestFiles = 15;
// The longest path built from the disc root is the voices path, 11 characters longer.
constexpr u32 kMaxCdRoot = kPathBytes - 1 - 11;

const char kOpenFilesMessage[] =
    "\n\n\n\n\nERROR:  Mirebrook requires that at least 15 files can be open during can play.\n\n"
    "If running under DOS:\n\tPlease modify your config.sys file and add the line FILES=15 if "
    "the\n\tline doesn't exist.  If the line exists, increase the number by %d.\n\tNOTE:  you "
    "will need to re-boot your computer.\nIf running under Windows 95:\n\tPlease close all unused "
    "applications and try again.\n";

bool text_is(gstr s, const char* text) {
    return crt::to_host(s) == text;
}

void set_path(const Global<char>& path, const std::string& text) {
    crt::from_host(path.ptr(), text);
}

// Step 1 to 3 of main: virtual memory, the command words, the conventional-memory probe.
void check_dos_surroundings(i32 argc, u32 argv) {
    TextFrame t;
    if (crt::getenv(t.text("DOS4GVM"))) {
        crt::fputs(t.text("\n\n\n\n\nERROR:  Mirebrook cannot run with virtual memory active.\n"),
                   crt::stream_stdout());
        crt::exit(1);
    }
    if (argc > 1) {
        for (i32 i = 1; i < argc; ++i) crt::strupr(gstr(rd32(argv + 4 * i)));
        const gstr first(rd32(argv + 4));
        if (text_is(first, "WIN95")) os_kind = 1;
        if (text_is(first, "OTHER_OS")) os_kind = 2;
        if (text_is(first, "OLD_VGA")) old_vga_forced = 1;
        if (argc > 2 && text_is(gstr(rd32(argv + 8)), "OLD_VGA")) old_vga_forced = 1;
    }
    crt::DosRegs r;
    r.eax = 0x0100;
    r.ebx = 0xF424;
    crt::int_call(0x31, r);
    conventional_memory_free = r.ebx * 16 + 33500;
}

// Opens the test files one by one; on the first refusal asks for more files and ends.
void open_files_test() {
    TextFrame t;
    const u32 needed = os_kind != 0 ? 12 : kMaxTestFiles;
    const u32 streams = t.alloc(4 * kMaxTestFiles);
    const gstr name(t.alloc(16));
    const gstr w = t.text("w");
    const gstr pattern = t.text("testfp%d.dat");
    auto remove_files = [&](u32 n) {
        for (u32 i = 0; i < n; ++i) {
            crt::sprintf(name, pattern, {i});
            crt::remove(name);
        }
    };
    for (u32 i = 0; i < needed; ++i) {
        crt::sprintf(name, pattern, {i});
        const u32 f = sys::file_open(name, w);
        wr32(streams + 4 * i, f);
        if (f) continue;
        crt::fprintf(crt::stream_stdout(), t.text(kOpenFilesMessage), {needed - i});
        crt::fputs(t.text("\n\n\tPress <ENTER> key to return to OS. "), crt::stream_stdout());
        crt::fflush(crt::stream_stdout());
        for (u32 k = 0; k < i; ++k) sys::file_close(rd32(streams + 4 * k));
        remove_files(i);
        crt::DosRegs r;
        r.eax = 0x0800;
        crt::dos(r);
        gfx::text_screen_clear();
        crt::exit(1);
    }
    for (u32 k = 0; k < needed; ++k) sys::file_close(rd32(streams + 4 * k));
    remove_files(needed);
}

// The disc line and the install line of CONFIG, and the data paths built from them.
void read_config_lines(gstr line_a) {
    TextFrame t;
    const gstr line_b(t.alloc(kLineBytes));
    const u32 file = sys::file_open(t.text("CONFIG"), t.text("r"));
    if (!file) sys::fatal_error(t.text("ERROR:  Cannot find CONFIG file.  Please run SETUP."));
    sys::file_gets(line_a, kLineBytes, file);
    sys::file_gets(line_b, kLineBytes, file);
    sys::file_gets(line_b, kLineBytes, file);
    sys::file_close(file);
    crt::strupr(line_a);
    const gstr cd_location = t.text("Can't determine CDROM location.");
    if (crt::strncmp(line_a, t.text("CD="), 3) != 0) sys::fatal_error(cd_location);
    crt::strupr(line_b);
    full_install = static_cast<i16>(crt::strncmp(line_b, t.text("FULL=1"), 6) == 0 ? 1 : 0);
    if (const gstr lf = crt::strchr(line_a, '\n')) wr8(lf.addr(), 0);
    // A root too long for the path buffers is refused rather than copied past them.
    const std::string root = crt::to_host(line_a + 3);
    if (root.size() > kMaxCdRoot) sys::fatal_error(cd_location);
    set_path(cd_root_path, root);
    set_path(cd_data_path, root + "DATA\\");
    set_path(patch_path, "PATCH\\");
    set_path(voices_path, root + "DATA\\VOICES");
    set_path(movies_path, root + "MOVIES\\");
    set_path(disk_data_path, "DATA\\");
}

// The install marker: its absence marks the first start after an installation.
void first_start_marker(u32 argv, gstr line_a) {
    TextFrame t;
    const gstr fname(t.alloc(kLineBytes));
    crt::splitpath(gstr(rd32(argv)), gstr(), gstr(), fname, gstr());
    wr8(fname.addr() + 8, 0);
    crt::strcpy(line_a, fname);
    crt::strcat(line_a, t.text(".DAT"));
    if (const u32 marker = sys::file_open(line_a, t.text("rb"))) {
        sys::file_close(marker);
        return;
    }
    sys::file_close(sys::file_open(line_a, t.text("wb")));
    crt::strcpy(line_a, disk_data_path.ptr());
    crt::strcat(line_a, t.text("*.*"));
    files_delete_matching(line_a.addr());
}
}  // namespace

i32 game_main(i32 argc, u32 argv) {
    mb::guest::FuncScope f(0x4210BE);
    TextFrame t;
    const gstr line_a(t.alloc(kLineBytes));
    check_dos_surroundings(argc, argv);
    sys::low_memory_init();
    sys::file_error_handler_install(kFatalErrorVa);
    open_files_test();
    gfx::scaler_buffers_init();
    gfx::shade_table_init();
    sys::message_box_lines_clear();
    gfx::kbd_init();
    kbd_handler_installed = 1;
    read_config_lines(line_a);
    first_start_marker(argv, line_a);
    sys::config_read();
    sys::group_files_init();
    game_system_init(argc, argv);
    movies::movie_play(8);
    movies::movie_play(0);
    sound::sfx_init();
    if (views::save_slots_any_exist() != 0) {
        if (views::mm_session(0x1C) == 255) loop::main_exit_path();
    } else {
        level_enter();
    }
    loop::main_loop();
}

MB_GUEST_ROUTINE(0x4210BE, game_main, mb::guest::Watcom);

}  // namespace startup
