/*
 * Shows a picture taller than the screen by feeding it in from the bottom, one line per call.
 * credits_open opens the files, sets the video mode and loads the colours; only after it returns 0
 * may credits_scroll_line be called, until that returns 1, and then credits_close. The streams,
 * the current line and the buffers live at fixed guest addresses shared by the three routines.
 */
#include "game/system/credits.h"

#include <array>

#include "game/crt/dos_call.h"
#include "game/crt/streams.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/image.h"
#include "runtime/guest_time.h"
#include "runtime/ports.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kOpenVa = routine_va(kCreditsRoutines + 0),
    kScrollVa = routine_va(kCreditsRoutines + 1),
    kCloseVa = routine_va(kCreditsRoutines + 2),
};

constexpr u32 kVideoWindow = 0x4E484C;
constexpr u32 kLineOffsets = 0x4E4850;
constexpr u32 kSetModeCall = 0x4E4854;
constexpr u32 kPaletteCall = 0x4E4888;
constexpr u32 kAllocCall = 0x4E48BC;
constexpr u32 kRealModeCallSize = 50;

// A DPMI real-mode call structure with only EAX and EBX set.
using RealModeCall = std::array<u8, kRealModeCallSize>;
constexpr RealModeCall real_mode_call(u32 eax, u32 ebx) {
    // Values are laid down low byte first: EAX 0x4800 puts 0x00 at 0x1C and 0x48 at 0x1D.
    RealModeCall c{};
    for (int i = 0; i < 4; ++i) {
        c[0x10 + i] = static_cast<u8>(ebx >> (8 * i));
        c[0x1C + i] = static_cast<u8>(eax >> (8 * i));
    }
    return c;
}
MB_GUEST_DATA(kVideoWindow, u32, credits_video_window, 0xA0000);
MB_GUEST_DATA(kSetModeCall, RealModeCall, credits_set_mode_call, real_mode_call(0x0010, 0));
MB_GUEST_DATA(kPaletteCall, RealModeCall, credits_palette_call, real_mode_call(0x1002, 0));
// Function 48h counts in paragraphs of 16 bytes, so 2 asks for 32 bytes, enough for the 17-byte
// palette table.
MB_GUEST_DATA(kAllocCall, RealModeCall, credits_alloc_call, real_mode_call(0x4800, 2));

// Performs interrupt n through DPMI function 0300h with the structure at `call`; false when
// the call or the interrupt reports failure (carry).
bool real_mode_int(u32 n, u32 call) {
    // DPMI requires this reserved field to be zero.
    wr32(call + 0x0C, 0);
    crt::DosRegs r;
    r.eax = 0x0300;
    r.ebx = n;
    r.ecx = 0;
    r.edi = call;
    const bool ok = crt::int_call(0x31, r);
    return ok && !(rd16(call + 0x20) & 1);
}

void out_index(u32 port, u8 index, u8 value) {
    recomp_out8(port, index);
    recomp_out8(port + 1, value);
}

// Waits while bit 3 of the input status is set, then while it is clear.
void wait_retrace() {
    while (recomp_in8(0x3DA) & 8) recomp_backedge();
    while (!(recomp_in8(0x3DA) & 8)) recomp_backedge();
}

}  // namespace

i32 credits_open(crt::gstr folder) {
    FuncScope f(kOpenVa);
    GuestFrame path(256);
    GuestText mode("rb");
    // 245 characters of folder, ten of file name and the terminator fill the 256 bytes. No
    // separator is added, so the folder must end with one.
    crt::strncpy(path.str(), folder, 255 - 10);
    crt::strcat(path.str(), GuestText("credit.dat").str());
    const u32 picture = ext::file_open_retry(path.str(), mode.str());
    wr32(kCreditsPicture, picture);
    if (!picture) return 1;
    crt::strncpy(path.str(), folder, 255 - 10);
    crt::strcat(path.str(), GuestText("credit.pal").str());
    const u32 palette = ext::file_open_retry(path.str(), mode.str());
    wr32(kCreditsPalette, palette);
    // Each failure path closes the streams opened so far, so credits_close must not follow a
    // nonzero result.
    if (!palette) {
        file_close(picture);
        return 2;
    }
    // a DOS refusal is reported in the structure's carry: the block is not used then
    if (!real_mode_int(0x21, kAllocCall)) {
        file_close(picture);
        file_close(palette);
        return 3;
    }
    const u32 segment = rd16(kAllocCall + 0x1C);
    wr32(kCreditsSegment, segment);
    wr32(kCreditsBlock, segment * 16);
    // Colour i is mapped to DAC entry i, with a border of 0, so the first 16 colours of the
    // palette file apply directly. The table needs DOS memory because the BIOS reads it through a
    // real-mode segment.
    for (u32 i = 0; i < 16; ++i) wr8(segment * 16 + i, static_cast<u8>(i));
    wr8(segment * 16 + 16, 0);
    ext::file_read_retry(kCreditsPaletteBuffer, 768, 1, palette);
    file_close(palette);
    // The mode set must come before the register and palette writes below, since the BIOS reloads
    // those registers itself.
    real_mode_int(0x10, kSetModeCall);
    wr16(kCreditsLine, 0);
    // These settings give byte addressing, so a line takes 80 bytes on each plane, the step that
    // credits_scroll_line counts in.
    out_index(0x3C4, 0x04, 0x04);
    out_index(0x3D4, 0x17, 0xE3);
    out_index(0x3D4, 0x14, 0x00);
    // index port only: the graphics controller keeps mode 10h's write mode and bit mask
    for (u8 b : {0x05, 0x02, 0x01, 0x00, 0x03, 0x00, 0x06, 0x05, 0x08, 0xFF}) recomp_out8(0x3CE, b);
    wr16(kPaletteCall + 0x22, static_cast<u16>(segment));
    wr32(kPaletteCall + 0x14, 0);
    real_mode_int(0x10, kPaletteCall);
    recomp_out8(0x3C8, 0);
    for (u32 i = 0; i < 768; ++i) recomp_out8(0x3C9, rd8(kCreditsPaletteBuffer + i));
    return 0;
}

i32 credits_scroll_line() {
    FuncScope f(kScrollVa);
    crt::memset(crt::gstr(kCreditsLineBuffer), 0, kCreditsRecord);
    if (crt::fread(kCreditsLineBuffer, kCreditsRecord, 1, rd32(kCreditsPicture)) == 0) return 1;
    // Waiting for two retraces moves the picture one line every second frame.
    wait_retrace();
    wait_retrace();
    recomp_cli();
    const u32 line = rd16(kCreditsLine);
    const u16 start = static_cast<u16>((line + 1) * 80);
    wr16(kCreditsStart, start);
    out_index(0x3D4, 0x0C, static_cast<u8>(start >> 8));
    out_index(0x3D4, 0x0D, static_cast<u8>(start));
    const u32 video = rd32(kVideoWindow);
    wr16(kLineOffsets, static_cast<u16>(line * 80));
    wr16(kLineOffsets + 2, static_cast<u16>((line + kCreditsLines) * 80));
    for (u32 c = 0; c < 80; ++c) {
        for (u32 p = 0; p < 4; ++p) {
            // The map mask lets the write reach plane p alone. A record holds the four plane bytes
            // of each column together, so column 2, plane 1 is byte 9.
            out_index(0x3C4, 0x02, static_cast<u8>(1u << p));
            const u8 b = rd8(kCreditsLineBuffer + 4 * c + p);
            wr8(video + rd16(kLineOffsets) + c, b);
            wr8(video + rd16(kLineOffsets + 2) + c, b);
        }
    }
    recomp_sti();
    wr16(kCreditsLine, line + 1 == kCreditsLines ? 0 : static_cast<u16>(line + 1));
    return 0;
}

void credits_close() {
    FuncScope f(kCloseVa);
    // The palette stream was already closed in credits_open.
    file_close(rd32(kCreditsPicture));
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kOpenVa, credits_open, Watcom);
MB_GUEST_ROUTINE(kScrollVa, credits_scroll_line, Watcom);
MB_GUEST_ROUTINE(kCloseVa, credits_close, Watcom);

}  // namespace sys
