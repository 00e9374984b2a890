/*
 * Fills sprite shapes with one colour in guest memory, waits on the VGA status port and makes BIOS
 * text-screen calls through one helper.
 */
#include "game/graphics/compat.h"

#include "game/crt/interrupts.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/guest_frame.h"
#include "runtime/dispatch.h"
#include "runtime/guest/routine.h"
#include "runtime/ports.h"

namespace gfx {
namespace {

using mb::guest::FuncScope;
using mb::guest::GuestPtr;
using mb::guest::Watcom;

// One BIOS video call through the library's interrupt call; the results are not read.
void video_bios(u32 eax, u32 ebx, u32 ecx, u32 edx) {
    // Two register blocks lie back to back: the first is the input, the second takes the output.
    StackBlock regs(2 * sizeof(crt::Regs386));
    crt::Regs386* in = GuestPtr<crt::Regs386>(regs.addr()).operator->();
    *in = {};
    in->eax = eax;
    in->ebx = ebx;
    in->ecx = ecx;
    in->edx = edx;
    crt::int386(0x10, regs.addr(), regs.addr() + sizeof(crt::Regs386));
}

}  // namespace

// Bytes that differ from key's low byte become fill: with key 0 and fill 9, the row 0 5 7 0
// becomes 0 9 9 0.
void silhouette_fill(u32 buffer, i16 pitch, i16 width, u16 rows, i32 key, i32 fill) {
    FuncScope scope(routine_va(120));
    for (u32 r = 0; r < rows; ++r) {
        const u32 row = buffer + static_cast<u32>(static_cast<i32>(r) * pitch);
        for (i32 c = 0; c < width; ++c) {
            const u32 at = row + static_cast<u32>(c);
            if (rd8(at) != static_cast<u8>(key)) wr8(at, static_cast<u8>(fill));
        }
    }
}

// The first loop waits out a retrace already under way, so the second returns at the start of a
// new one.
void wait_vretrace() {
    FuncScope scope(0x417700);
    while (recomp_in8(0x3DA) & 0x08) recomp_backedge();
    while (!(recomp_in8(0x3DA) & 0x08)) recomp_backedge();
}

void text_screen_clear() {
    FuncScope scope(routine_va(121));
    // Function 6 with a count of 0 blanks rows 0..24, columns 0..79.
    video_bios(0x0600, 0x0700, 0x0000, 0x184F);
    video_bios(0x0200, 0x0000, 0, 0x0101);
}

void bios_cursor_set(i32 column, i32 row) {
    FuncScope scope(routine_va(122));
    // Row goes in DH, column in DL: column 5, row 3 gives 0x0305.
    video_bios(0x0200, 0x0000, 0, static_cast<u32>((row & 0xFF) << 8 | (column & 0xFF)));
}

void text_mode_set() {
    FuncScope scope(routine_va(123));
    video_bios(0x0003, 0, 0, 0);
}

MB_GUEST_ROUTINE(routine_va(120), silhouette_fill, Watcom);
MB_GUEST_ROUTINE(0x417700, wait_vretrace, Watcom);
MB_GUEST_ROUTINE(routine_va(121), text_screen_clear, Watcom);
MB_GUEST_ROUTINE(routine_va(122), bios_cursor_set, Watcom);
MB_GUEST_ROUTINE(routine_va(123), text_mode_set, Watcom);

}  // namespace gfx
