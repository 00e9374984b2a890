// The start-up environment checks: the display as the program found it (kept for the exit), the
// end texts registered, the working save files of the previous run removed, the free disk space,
// and the extended and conventional memory.
#include "game/crt/dos_call.h"
#include "game/crt/dos_files.h"
#include "game/crt/program_exit.h"
#include "game/startup/exit.h"
#include "game/startup/startup.h"
#include "game/startup/startup_addresses.h"
#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "runtime/guest/routine.h"

namespace startup {
namespace {
using crt::gstr;

// Records the display state and then tests whether the machine can run the game, ending in a fatal
// error where it cannot. startup_checks drives the steps in a fixed order. keep_display_state
// reaches the video BIOS through one shared real-mode register block, which is cleared and
// refilled before each such call. The disk check stores the cluster size before it adds up the
// space required, and the memory check leaves the free and spare amounts in globals.
constexpr u32 kEndTextsVa = 0x434632;
constexpr u32 kRealModeRegsBytes = 50;
constexpr u32 kGroupCacheBudget = 32000000;
// The limit for starting and the amount held back differ by 256,000 bytes. A machine with
// 6,600,000 free passes the check but has no spare memory.
constexpr u32 kExtendedMinimum = 6580000;
constexpr u32 kExtendedKept = 6836000;
constexpr i32 kConventionalBonusFrom = 896000;
// Added when spare memory exceeds 896,000 bytes, so in that case 470,000 - 87,856 = 382,144 bytes
// of conventional memory are enough to pass.
constexpr u32 kConventionalBonus = 87856;
constexpr u32 kConventionalMinimum = 470000;

// Needed before each call because the service writes the resulting registers back into the block.
// Zeros in the stack fields also make the DPMI host supply the real-mode stack.
void clear_real_mode_regs() {
    for (u32 i = 0; i < kRealModeRegsBytes; ++i) wr8(kRealModeRegs + i, 0);
}
void set_reg32(u32 offset, u32 v) {
    wr32(kRealModeRegs + offset, v);
}
// Splits a linear address below 1 MB into a real-mode pair. 0x12345 gives segment 0x1234 here, and
// the caller puts the low four bits, 5, into the offset register.
void set_es(u32 linear) {
    wr16(kRealModeRegs + 0x22, static_cast<u16>(linear >> 4));
}

// Calls the video BIOS through DPMI's real-mode interrupt service with the call structure.
void real_mode_int10() {
    // The service finds the register block through ES:EDI, so ES must hold the flat selector
    // during the call and get its old value back afterwards.
    const u16 saved_es = g_seg_es;
    recomp_set_seg(kSegES, kFlatDataSelector);
    crt::DosRegs r;
    r.eax = 0x0300;
    r.ebx = 0x10;
    r.ecx = 0;
    r.edi = kRealModeRegs;
    crt::int_call(0x31, r);
    recomp_set_seg(kSegES, saved_es);
}

// The buffers come from DOS memory because the real-mode BIOS can reach them by segment and
// offset. Each failed allocation passes its own number to dpmi_memory_error, 1 to 3 here, and each
// held flag is set after its block exists.
void keep_display_state() {
    const u32 info = dos_mem_alloc(64, vga_info_block_sel.address());
    if (!info) dpmi_memory_error(1);
    vga_info_block_held = 1;
    clear_real_mode_regs();
    set_reg32(0x1C, 0x1B00);
    set_reg32(0x10, 0);
    set_es(info);
    set_reg32(0x00, info & 0x0F);
    real_mode_int10();
    startup_video_mode = rd8(info + 0x04);
    startup_text_rows = rd8(info + 0x22);

    crt::DosRegs r;
    r.eax = 0x1C00;
    r.ecx = 7;
    r.ebx = 0x0010;  // still the interrupt number and flags of the call before
    crt::int_call(0x10, r);
    // A forced old VGA skips both the saving of the state and the card test in the last branch.
    if (old_vga_forced != 0) {
        video_state_held = 0;
    } else if ((r.eax & 0xFF) == 0x1C) {
        const u32 blocks = r.ebx & 0xFFFF;
        // The size is counted in 64-byte blocks, so at most 32 * 64 = 2,048 bytes are kept; a
        // larger state is not saved.
        if (blocks > 32) {
            video_state_held = 0;
        } else {
            const u32 block = dos_mem_alloc(blocks * 64, video_state_block_sel.address());
            if (!block) dpmi_memory_error(2);
            video_state_block = block;
            video_state_held = 1;
        }
    } else {
        TextFrame t;
        sys::fatal_error(t.text("Mirebrook requires a VGA or Super VGA card."));
    }

    // Sixteen palette registers and the border colour, one byte each.
    const u32 palette = dos_mem_alloc(17, palette_block_sel.address());
    if (!palette) dpmi_memory_error(3);
    palette_block = palette;
    palette_block_held = 1;
    clear_real_mode_regs();
    set_reg32(0x1C, 0x1009);
    set_es(palette);
    set_reg32(0x14, palette & 0x0F);
    real_mode_int10();

    if (video_state_held != 0) {
        clear_real_mode_regs();
        set_reg32(0x1C, 0x1C01);
        // Must equal the mask of the size query above, or the block might not fit the state
        // written into it.
        set_reg32(0x18, 7);
        set_es(video_state_block);
        set_reg32(0x10, video_state_block & 0x0F);
        real_mode_int10();
    }
}

// The search returns bare names at offset 30 of the record, so the folder is put in front again
// before each removal. With no match the loop is skipped, but VOICESHD is still removed.
void delete_working_save_files() {
    TextFrame t;
    const auto record = mb::guest::GuestPtr<crt::FindRecord>(t.alloc(sizeof(crt::FindRecord)));
    u32 found = crt::dos_findfirst(t.text("SAVEGAME\\*.SAV"), 0, record);
    crt::remove(t.text("SAVEGAME\\VOICESHD"));
    while (found == 0) {
        TextFrame name;
        crt::remove(name.text("SAVEGAME\\" + crt::to_host(gstr(record.addr() + 30))));
        found = crt::dos_findnext(record);
    }
}

// What the copies of group files already on the hard disk take, rounded to clusters.
u32 disk_copies_bytes() {
    TextFrame t;
    const gstr pattern(t.alloc(kPathBytes));
    // The wildcard is joined on directly, so the path must already end in a separator. A search
    // without matches gives a sum of 0.
    crt::strcpy(pattern, disk_data_path.ptr());
    crt::strcat(pattern, t.text("*.*"));
    const auto record = mb::guest::GuestPtr<crt::FindRecord>(t.alloc(sizeof(crt::FindRecord)));
    u32 sum = 0;
    for (u32 r = crt::dos_findfirst(pattern, 0, record); r == 0; r = crt::dos_findnext(record))
        sum += cluster_round_up(record->size);
    return sum;
}

}  // namespace

i32 disk_space_required() {
    // Copies of 10,000,000 bytes leave 22,000,000 to ask for. Copies beyond the budget make this
    // negative and lower the total.
    const i32 extra =
        full_install == 0 ? static_cast<i32>(kGroupCacheBudget - disk_copies_bytes()) : 0;
    // Before rounding this is 2,820,865 bytes, or 5,641,730 once doubled.
    const u32 fixed = 22 * cluster_round_up(100000) + cluster_round_up(348825) +
                      cluster_round_up(25000) + cluster_round_up(32000) + cluster_round_up(204800) +
                      cluster_round_up(10240);
    return static_cast<i32>(2 * fixed) + extra;
}

namespace {
void check_disk_space(u32 drive) {
    crt::DosRegs r;
    r.eax = 0x3600;
    r.edx = drive;
    crt::dos(r);
    wr16(kDiskFreeInfo + 0, static_cast<u16>(r.edx));
    wr16(kDiskFreeInfo + 2, static_cast<u16>(r.ebx));
    wr16(kDiskFreeInfo + 4, static_cast<u16>(r.eax));
    wr16(kDiskFreeInfo + 6, static_cast<u16>(r.ecx));
    if ((r.eax & 0xFFFF) == 0xFFFF) {
        TextFrame t;
        sys::fatal_error(t.text("Mirebrook internal error."));
    }
    // Bytes per sector times sectors per cluster, for example 512 * 8 = 4,096. Stored before
    // disk_space_required is called, since its sums are in whole clusters.
    disk_cluster_bytes = static_cast<u32>(rd16(kDiskFreeInfo + 6)) * rd16(kDiskFreeInfo + 4);
    const i32 free_bytes = static_cast<i32>(rd16(kDiskFreeInfo + 2) * disk_cluster_bytes);
    const i32 required = disk_space_required();
    if (free_bytes < required) {
        TextFrame t;
        sys::fatal_error(t.text("Mirebrook requires an additional %ld bytes of hard disk space."),
                         {static_cast<u32>(required - free_bytes)});
    }
}

void check_memory() {
    TextFrame t;
    const u32 info = t.alloc(48);
    crt::DosRegs r;
    r.eax = 0x0500;
    r.edi = info;
    const u16 saved_es = g_seg_es;
    recomp_set_seg(kSegES, kFlatDataSelector);
    const bool ok = crt::int_call(0x31, r);
    recomp_set_seg(kSegES, saved_es);
    if (!ok) dpmi_memory_error(5);
    // The two known kinds read their page count from different fields, in pages of 4,096 bytes.
    // Any other kind is not measured: it gets exactly the minimum, which passes the test below and
    // leaves no spare.
    switch (os_kind) {
        case 0:
            extended_memory_free = rd32(info + 0x0C) * 4096;
            break;
        case 1:
            extended_memory_free = rd32(info + 0x1C) * 4096;
            break;
        default:
            extended_memory_free = kExtendedMinimum;
            break;
    }
    if (extended_memory_free < kExtendedMinimum) {
        sys::fatal_error(
            t.text("Mirebrook requires %d bytes of extended memory.\n\nMirebrook has detected "
                   "that you have %d bytes of extended\nmemory free.\nDisk caching utilities like "
                   "SMARTDRV and NCACHE will use\nextended memory.  If you are running one of "
                   "these utilities\ntry reducing the amount of memory it uses.  A disk cache "
                   "size\nof 256000 bytes is recommended to play Mirebrook.\nExtended memory may "
                   "be also used if you are using the\nEMM386 memory manager to simulate "
                   "expanded memory.  Try adding\nthe flag NOEMS to the EMM386 command line in "
                   "your CONFIG.SYS\nfile.\n"),
            {kExtendedMinimum, extended_memory_free});
    }
    // The cast to signed lets a shortfall show as negative, so 6,600,000 - 6,836,000 = -236,000 is
    // raised to 0 instead of wrapping to a huge amount.
    const i32 spare = static_cast<i32>(extended_memory_free - kExtendedKept);
    spare_extended_memory = spare < 0 ? 0 : spare;
    if (spare_extended_memory > kConventionalBonusFrom)
        conventional_memory_free = conventional_memory_free + kConventionalBonus;
    if (conventional_memory_free < kConventionalMinimum) {
        sys::fatal_error(
            t.text("Mirebrook requires %d bytes of conventional memory.\n\nMirebrook has "
                   "detected that you have approximately %d bytes\nof useable conventional "
                   "memory free.\nPlease remove unnecessary memory-resident programs from\nyour "
                   "AUTOEXEC.BAT and CONFIG.SYS startup files."),
            {kConventionalMinimum, conventional_memory_free});
    }
    // Comes last, so the conventional bonus has already been decided from the real spare amount.
    if (sys::debug_level == 2) spare_extended_memory = 0;
}
}  // namespace

// Old working files are deleted before the disk is measured, so their clusters count as free.
void startup_checks() {
    mb::guest::FuncScope f(kStartupChecksVa);
    keep_display_state();
    crt::atexit(kEndTextsVa);
    crt::DosRegs r;
    r.eax = 0x1900;
    crt::dos(r);
    // DOS reports the current drive from 0 but the free-space call counts from 1: drive C is 2 in
    // the first and 3 in the second.
    const u32 drive = (r.eax & 0xFF) + 1;
    delete_working_save_files();
    check_disk_space(drive);
    check_memory();
}

MB_GUEST_ROUTINE(kStartupChecksVa, startup_checks, mb::guest::Watcom);

}  // namespace startup
