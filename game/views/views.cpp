#include "game/views/views.h"

#include <cstdio>
#include <string>

#include "game/crt/dos_files.h"
#include "game/crt/format.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace views {
namespace {
MB_GUEST_DATA(0x4E4344, i32, save_slot_in_progress_init, -1);

// Guest texts for the calls below, on the guest stack for the call's lifetime.
struct Frame {
    u32 saved = g_esp;
    ~Frame() { g_esp = saved; }
    crt::gstr text(const std::string& s) {
        g_esp = (g_esp - static_cast<u32>(s.size()) - 1) & ~3u;
        for (std::size_t i = 0; i <= s.size(); ++i)
            wr8(g_esp + static_cast<u32>(i), i < s.size() ? static_cast<u8>(s[i]) : 0);
        return crt::gstr(g_esp);
    }
    u32 alloc(u32 n) {
        g_esp = (g_esp - n) & ~3u;
        return g_esp;
    }
};

std::string slot_folder(i32 slot) {
    char name[32];
    std::snprintf(name, sizeof name, "savegame\\game%02d\\", slot);
    return name;
}
}  // namespace

void placed_marks_reset() {}
void party_reset_to_start() {}
void companion_gvars_copies_free_all() {}
void companion_gvars_copies_clear() {}
void rune_circles_reset() {}
void journal_reset() {}
void gamma_table_load() {}
void working_files_reset() {}

// Until the saved-game screens land, a slot holds a saved game when its folder holds a file.
u16 save_slots_any_exist() {
    for (i32 slot = 0; slot < 20; ++slot) {
        Frame f;
        const auto record = mb::guest::GuestPtr<crt::FindRecord>(f.alloc(sizeof(crt::FindRecord)));
        if (crt::dos_findfirst(f.text(slot_folder(slot) + "*.*"), 0, record) == 0) return 1;
    }
    return 0;
}

// Until the menus land, the start-up menu is left at once as by the player's quit.
i16 mm_session(i16) {
    return 255;
}

void save_slot_folder_clear() {
    const i32 slot = save_slot_in_progress;
    Frame f;
    const auto record = mb::guest::GuestPtr<crt::FindRecord>(f.alloc(sizeof(crt::FindRecord)));
    const std::string folder = slot_folder(slot);
    for (u32 r = crt::dos_findfirst(f.text(folder + "*.*"), 0, record); r == 0;
         r = crt::dos_findnext(record)) {
        Frame g;
        crt::remove(g.text(folder + crt::to_host(crt::gstr(record.addr() + 30))));
    }
    save_slot_in_progress = -1;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x498DF7, journal_reset, Watcom);
MB_GUEST_ROUTINE(0x405719, working_files_reset, Watcom);
MB_GUEST_ROUTINE(0x4056FB, save_slots_any_exist, Watcom);
MB_GUEST_ROUTINE(0x45D0DE, mm_session, Watcom);
MB_GUEST_ROUTINE(0x408C57, save_slot_folder_clear, Watcom);

}  // namespace views
