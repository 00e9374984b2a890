// Least behaviour of the system services and the 2D graphics layer that the start-up relies on,
// as weak definitions: the services' own modules replace every one of them when they are
// linked in. None of these is registered at a guest address.
#include <cstdio>

#include "game/crt/dos_call.h"
#include "game/crt/dos_files.h"
#include "game/crt/format.h"
#include "game/crt/heap.h"
#include "game/crt/streams.h"
#include "game/startup/exit.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/image.h"

#define MB_PENDING __attribute__((weak))

namespace {
constexpr u32 kPendingCallbackWord =
    startup::kStartupDataBase + 0x10;  // installed file-error callback
// the pointer to the bytes after the screen buffer, as the image holds it
MB_GUEST_DATA(0x4ECD09, u32, screen_margin_bottom_init, 0x672A70);
}  // namespace

namespace sys {

MB_PENDING u32 file_open(gstr name, gstr mode) {
    return crt::fopen(name, mode);
}

MB_PENDING gstr file_gets(gstr buffer, i32 size, u32 file) {
    const gstr got = crt::fgets(buffer, size, file);
    if (!got && rd32(kPendingCallbackWord)) {
        startup::TextFrame t;
        fatal_error(t.text("Unable to read from file\n"));
    }
    return got;
}

MB_PENDING i32 file_close(u32 file) {
    return file ? crt::fclose(file) : -1;
}

MB_PENDING void file_error_handler_install(u32 callback) {
    wr32(kPendingCallbackWord, callback);
}

MB_PENDING void fatal_error(gstr format, std::initializer_list<u32> args) {
    crt::ArgReader reader = crt::ArgReader::host(std::vector<u32>(args));
    const std::string text = crt::format(crt::to_host(format), reader);
    std::fprintf(stderr, "fatal: %s\n", text.c_str());
    startup::game_exit(1);
}

MB_PENDING void fatal_read_error(gstr name) {
    startup::TextFrame t;
    fatal_error(t.text("Error in reading %s"), {name.addr()});
}

MB_PENDING void low_memory_init() {}
MB_PENDING void low_memory_free() {}
MB_PENDING void message_box_lines_clear() {}

MB_PENDING void config_read() {
    startup::TextFrame t;
    const u32 f = crt::fopen(t.text("config"), t.text("r"));
    if (!f) fatal_error(t.text("ERROR:  Cannot find CONFIG file.  Please run SETUP."));
    crt::fclose(f);
}

MB_PENDING void group_files_init() {
    startup::TextFrame t;
    crt::mkdir(t.text("DATA"));
    crt::mkdir(t.text("PATCH"));
}

MB_PENDING void level_groups_fetch() {}

MB_PENDING u32 mem_alloc(u32 size, gstr tag) {
    const u32 block = size ? crt::malloc(size) : 0;
    if (!block) {
        startup::TextFrame t;
        fatal_error(t.text("OUT OF MEMORY allocating: %s (%d bytes)"), {tag.addr(), size});
    }
    return block;
}

MB_PENDING void mem_free(u32 block) {
    if (!block) {
        startup::TextFrame t;
        fatal_error(t.text("tried to free null pointer"));
    }
    crt::free(block);
}

// Without the group-file layer a data file is looked for in the current directory, the data
// folder on the hard disk and the data folder on the disc, in this order.
MB_PENDING u32 FOPEN(gstr name, gstr mode) {
    startup::TextFrame t;
    const std::string n = crt::to_host(name);
    for (const std::string& prefix : {std::string(), crt::to_host(startup::disk_data_path.ptr()),
                                      crt::to_host(startup::cd_data_path.ptr())}) {
        if (const u32 f = crt::fopen(t.text(prefix + n), mode)) return f;
    }
    fatal_error(t.text("FOPEN failure %s not GROUPED"), {name.addr()});
}

MB_PENDING u32 FREAD(u32 buffer, u32 size, u32 count, u32 handle) {
    if (crt::feof(handle)) return 0;
    return crt::fread(buffer, size, count, handle);
}

MB_PENDING i32 FSEEK(u32 handle, i32 offset, i32 whence) {
    return crt::fseek(handle, offset, whence);
}

MB_PENDING i32 FCLOSE(u32 handle) {
    return crt::fclose(handle);
}

MB_PENDING void tick_rate_set(i32 rate) {
    tick_timer_state_saved = tick_timer_state;
    tick_timer_state = static_cast<i16>(rate == 0 ? -1 : 0);
}

MB_PENDING void hotzones_init() {}
MB_PENDING void hotzone_save_three() {}
MB_PENDING void hotzones_reset_game_view() {}

}  // namespace sys

namespace gfx {

MB_PENDING void scaler_buffers_init() {
    startup::TextFrame t;
    scaler_work_buffer = sys::mem_alloc(8063, t.text("cnc_unit_scale_buffer"));
}

MB_PENDING void scaler_buffers_free() {
    sys::mem_free(scaler_work_buffer);
    scaler_work_buffer = 0;
}

MB_PENDING void shade_table_init() {
    startup::TextFrame t;
    shade_table_block = sys::mem_alloc(22783, t.text("Shade"));
}

MB_PENDING void shade_table_free() {
    sys::mem_free(shade_table_block);
}
MB_PENDING void kbd_init() {}
MB_PENDING void kbd_restore() {}
MB_PENDING void kbd_hook_install() {}
MB_PENDING void kbd_hook_remove() {}
MB_PENDING void text_screen_clear() {}

MB_PENDING u16 video_mouse_init() {
    crt::DosRegs r;
    r.eax = 0x0013;
    crt::int_call(0x10, r);
    r = {};
    crt::int_call(0x33, r);
    return (r.eax & 0xFFFF) ? 1 : 0;
}

MB_PENDING void colour_distance_squares_init() {}
MB_PENDING void font_cache_reset() {}
MB_PENDING void palette_fill_colour(u32) {}
MB_PENDING void palette_set_all(u32) {}
MB_PENDING void cursor_place(i32, i32) {}
MB_PENDING void cursor_set_shape(i32) {}

}  // namespace gfx
