/*
 * Ends the program by undoing what start-up set up, and holds small helpers that other code calls
 * on their own. The exit path tests a flag or handle before most releases, so it can run after a
 * start-up that stopped halfway, and it finishes in the C library's exit. The DOS memory helpers
 * go through DPMI interrupt 0x31, and the exit path frees the VGA information block with one of
 * them.
 */
#include "game/startup/exit.h"

#include "game/crt/dos_call.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "game/maze/maze.h"
#include "game/objects/objects.h"
#include "game/startup/graphics_services.h"
#include "game/startup/startup_addresses.h"
#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "game/views/views.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
// The wall-piece tables in the order they are cleared, with their sizes in bytes.
struct Table {
    u32 addr;
    u32 bytes;
};
constexpr Table kWallPieceTables[] = {
    {0x675E98, 128},  // reserved_table_a
    {0x675878, 64},   // reserved_table_b
    {0x6758D8, 80},   // bwall_pieces
    {0x675928, 512},  // swall_pieces
    {0x675648, 560},  // t_bwal_pieces
    {0x675B28, 144},  // t_swal_pieces
    {0x6758B8, 32},   // peak_pieces
    {0x675BB8, 144},  // swtrn_pieces
    {0x675C48, 336},  // joghal_pieces
    {0x675D98, 256},  // jogwal_pieces
    {0x675558, 240},  // lastpc_pieces
};
}  // namespace

void game_exit(i32 code) {
    mb::guest::FuncScope f(0x4262F2);
    const i16 exit_code = static_cast<i16>(code);
    // A fatal error raised while the caches are released enters here once more: that pass
    // must not free the shade table and the caches a second time.
    const bool second_pass = exit_pass_count != 0;
    // Counted before any release, so an error raised by a later step already finds a nonzero count
    // when it enters again.
    exit_pass_count = static_cast<u16>(exit_pass_count + 1);
    if (views::save_slot_in_progress != -1) views::save_slot_folder_clear();
    if (gfx::mouse_setup_done) {
        crt::DosRegs r;
        // Function 0 of interrupt 0x33 resets the mouse driver.
        r.eax = 0;
        crt::int_call(0x33, r);
    }
    // Only one of the two is undone: with the handler flag set, the hook flag is not looked at.
    if (kbd_handler_installed)
        gfx::kbd_restore();
    else if (kbd_hook_installed)
        gfx::kbd_hook_remove();
    if (gfx::scaler_work_buffer) gfx::scaler_buffers_free();
    if (!second_pass) {
        if (gfx::shade_table_block) gfx::shade_table_free();
        if (vga_info_block_held) dos_mem_free(vga_info_block_sel);
        maze::cache_release_all();
    }
    sys::low_memory_free();
    if (sys::debug_log) {
        crt::fclose(sys::debug_log);
        sys::debug_log = 0;
    }
    crt::exit(exit_code);
}

u32 dos_mem_alloc(u32 size, u32 selector_out) {
    mb::guest::FuncScope f(kDosMemAllocVa);
    crt::DosRegs r;
    r.eax = 0x0100;
    // DPMI function 0x0100 takes its size in 16-byte paragraphs, rounded up here: 100 bytes become
    // 7 paragraphs, or 112 bytes.
    r.ebx = ((size + 15) / 16) & 0xFFFF;
    if (!crt::int_call(0x31, r)) return 0;
    wr16(selector_out, static_cast<u16>(r.edx));
    // AX holds the real-mode segment, and times 16 it is the linear address: 0x2000 gives 0x20000.
    return (r.eax & 0xFFFF) * 16;
}

// Takes the selector that dos_mem_alloc stored, not the linear address it returned; gives 1 when
// DPMI accepts and 0 when it refuses.
u16 dos_mem_free(u16 selector) {
    mb::guest::FuncScope f(kDosMemFreeVa);
    crt::DosRegs r;
    r.eax = 0x0101;
    r.edx = selector;
    return crt::int_call(0x31, r) ? 1 : 0;
}

void dpmi_memory_error(i32 code) {
    mb::guest::FuncScope f(kDpmiMemoryErrorVa);
    TextFrame t;
    sys::fatal_error(t.text("Mirebrook DPMI memory error %d."), {static_cast<u32>(code)});
}

u32 cluster_round_up(u32 size) {
    const u32 c = disk_cluster_bytes;
    if (c == 0) return 0;
    // The result is always above size: with 4096-byte clusters, 1 gives 4096, but 4096 gives 8192
    // and 0 gives 4096.
    return (size + c) / c * c;
}

void game_tables_clear() {
    mb::guest::FuncScope f(0x4344C5);
    for (const Table& t : kWallPieceTables)
        for (u32 i = 0; i < t.bytes; ++i) wr8(t.addr + i, 0);
}

void system_init_stub() {}

void party_hands_reset() {
    mb::guest::FuncScope f(kPartyHandsResetVa);
    for (i16 member = 0; member < 4; ++member) objects::hand_actions_reset_member(member);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x4262F2, game_exit, Watcom);
MB_GUEST_ROUTINE(kDosMemAllocVa, dos_mem_alloc, Watcom);
MB_GUEST_ROUTINE(kDosMemFreeVa, dos_mem_free, Watcom);
MB_GUEST_ROUTINE(kDpmiMemoryErrorVa, dpmi_memory_error, Watcom);
MB_GUEST_ROUTINE(kClusterRoundUpVa, cluster_round_up, Watcom);
MB_GUEST_ROUTINE(0x4344C5, game_tables_clear, Watcom);
MB_GUEST_ROUTINE(kSystemInitStubVa, system_init_stub, Watcom);
MB_GUEST_ROUTINE(kPartyHandsResetVa, party_hands_reset, Watcom);

}  // namespace startup
