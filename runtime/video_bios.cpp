// The video BIOS (INT 10h): mode set, palette, adapter identification and the VESA 1.2 / 2.0
// functions of a card with 4 MiB of memory, as far as a DOS game asks for them. Text output
// goes to the host's standard output.
#include <cstdio>
#include <cstring>

#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/int_dispatch.h"
#include "runtime/vga.h"

namespace {

// The setters replace just the named part, so whatever the caller keeps in the rest of the 32-bit
// register survives the call.
void set8(u32& reg, u32 v) {
    reg = (reg & 0xFFFFFF00u) | (v & 0xFF);
}
void set8h(u32& reg, u32 v) {
    reg = (reg & 0xFFFF00FFu) | ((v & 0xFF) << 8);
}
void set16(u32& reg, u32 v) {
    reg = (reg & 0xFFFF0000u) | (v & 0xFFFF);
}
u32 lo8(u32 reg) {
    return reg & 0xFF;
}
u32 hi8(u32 reg) {
    return (reg >> 8) & 0xFF;
}

constexpr u32 kVesaOk = 0x004F;
constexpr u32 kVesaFailed = 0x014F;

// Guest address of a buffer at ES:offset: a real-mode address in a DPMI real-mode call, else
// the ES selector's base plus the 32-bit offset.
u32 buffer_address(const dos32_regs& r, u32 offset) {
    // 0x1234:0x0010 becomes 0x12350. The upper half of the 32-bit register is no part of a
    // real-mode offset and is masked off.
    if (r.real_mode) return r.es * 16u + (offset & 0xFFFF);
    return recomp_sel_base(r.es) + offset;
}

// A real-mode far pointer (segment:offset) to `target` inside a record at `record`.
u32 far_pointer(const dos32_regs& r, u32 record, u32 target) {
    // A real-mode caller gets its own ES back as the segment. Otherwise the segment comes from the
    // record's address: a record at 0x20005 with a target 0xE0 further on gives segment 0x2000 and
    // offset 0xE5.
    const u32 segment = r.real_mode ? r.es : record >> 4;
    return segment << 16 | ((target - 16 * segment) & 0xFFFF);
}

void controller_info(const dos32_regs& r, u32 at) {
    // The caller's signature asks for the larger 2.0 record. It has to be read first, because the
    // clearing and the "VESA" signature below overwrite it.
    const bool vbe2 = std::memcmp(dos32_mem(at), "VBE2", 4) == 0;
    std::memset(dos32_mem(at), 0, vbe2 ? 512 : 256);
    std::memcpy(dos32_mem(at), "VESA", 4);
    wr16(at + 4, vbe2 ? 0x0200 : 0x0102);
    wr32(at + 6, far_pointer(r, at, at + 0xE0));
    wr32(at + 10, 1);
    wr32(at + 14, far_pointer(r, at, at + 0xC0));
    wr16(at + 18, 64);
    // The mode list lies inside the record itself, so it needs no other guest memory. With the
    // custom mode and the end mark it takes at most 6 words, 0xC0 to 0xCB, clear of the name at
    // 0xE0.
    u32 list = at + 0xC0;
    const auto add = [&list](u16 mode) {
        wr16(list, mode);
        list += 2;
    };
    // These numbers repeat the fixed entries of vesa_modes; a mode added there is not announced
    // until it is added here too.
    for (u16 m : {0x100, 0x101, 0x103, 0x105}) add(m);
    if (vesa_mode_find(kVesaCustomMode)) add(kVesaCustomMode);
    add(0xFFFF);
    std::memcpy(dos32_mem(at + 0xE0), "dos32", 6);
}

void mode_info(u32 at, const dos32_vesa_mode& m) {
    std::memset(dos32_mem(at), 0, 256);
    wr16(at + 0x00, 0x009B);
    wr8(at + 0x02, 7);
    // Granularity and window size are both 64 KiB, which matches set_bank: one step of the bank
    // number moves the window by its full size.
    wr16(at + 0x04, 64);
    wr16(at + 0x06, 64);
    wr16(at + 0x08, 0xA000);
    // Bytes per line equal the width because a pixel takes one byte; set_mode sets vpitch to vw in
    // the same way.
    wr16(at + 0x10, m.width);
    wr16(at + 0x12, m.width);
    wr16(at + 0x14, m.height);
    wr8(at + 0x16, 8);
    wr8(at + 0x17, 16);
    wr8(at + 0x18, 1);
    wr8(at + 0x19, 8);
    wr8(at + 0x1A, 1);
    wr8(at + 0x1B, 4);
    wr8(at + 0x1D, 1);
    wr32(at + 0x28, kFrameBufferBase);
}

// The cases leave their results in the registers and clear `ok` on failure; AX gets the status in
// one place at the end, so a case must not return early.
void vesa(dos32_regs& r) {
    const u32 al = lo8(r.eax);
    const u32 es_di = buffer_address(r, r.edi);
    bool ok = true;
    switch (al) {
        case 0x00:
            controller_info(r, es_di);
            break;
        case 0x01:
            if (const dos32_vesa_mode* m = vesa_mode_find(r.ecx & 0x1FF))
                mode_info(es_di, *m);
            else
                ok = false;
            break;
        case 0x02: {
            const u32 bx = r.ebx & 0xFFFF;
            // Bit 15 means keep the memory, and the masks below strip it. 0xC101 calls set_mode
            // with 0x4101 and clear 0: mode 0x101 with the linear frame buffer.
            const int clear = !(bx & 0x8000);
            if ((bx >> 8) == 0)
                set_mode(bx & 0x7F, clear);
            else
                set_mode(bx & 0x41FF, clear);
            break;
        }
        case 0x03:
            // set_mode took the linear frame buffer bit out of vmode, so it is put back for the
            // caller.
            set16(r.ebx, vmode + (vesa_lfb ? 0x4000 : 0));
            break;
        case 0x05:
            if (hi8(r.ebx))
                set16(r.edx, vbank);
            else
                set_bank(static_cast<int>(r.edx & 0xFFFF));
            break;
        case 0x06:
            set16(r.ebx, static_cast<u32>(vpitch));
            set16(r.ecx, static_cast<u32>(vw));
            // The number of lines that fit in memory: a pitch of 640 gives 6553. The test avoids a
            // division by zero.
            set16(r.edx, vpitch > 0 ? kVgaMemorySize / static_cast<u32>(vpitch) : 0);
            break;
        case 0x07:
            set16(r.ecx, 0);
            set16(r.edx, 0);
            break;
        default:
            once("int 10h 4Fh", al, 0);
            ok = false;
            break;
    }
    set16(r.eax, ok ? kVesaOk : kVesaFailed);
}

void palette(dos32_regs& r) {
    const u32 bl = lo8(r.ebx);
    const u32 n = r.ecx & 0xFFFF;
    switch (lo8(r.eax)) {
        case 0x10:
            dac[bl][0] = hi8(r.edx) & 0x3F;
            dac[bl][1] = hi8(r.ecx) & 0x3F;
            dac[bl][2] = lo8(r.ecx) & 0x3F;
            break;
        case 0x12: {
            const u32 at = buffer_address(r, r.edx);
            // Entry numbers wrap within the palette: 10 entries from 250 fill 250 to 255 and then
            // 0 to 3. Components are cut to the 6 bits the palette holds.
            for (u32 i = 0; i < n; ++i)
                for (u32 c = 0; c < 3; ++c) dac[(bl + i) & 0xFF][c] = rd8(at + 3 * i + c) & 0x3F;
            break;
        }
        case 0x15:
            set8h(r.edx, dac[bl][0]);
            set8h(r.ecx, dac[bl][1]);
            set8(r.ecx, dac[bl][2]);
            break;
        case 0x17: {
            const u32 at = buffer_address(r, r.edx);
            for (u32 i = 0; i < n; ++i)
                for (u32 c = 0; c < 3; ++c) wr8(at + 3 * i + c, dac[(bl + i) & 0xFF][c]);
            break;
        }
        default:
            break;
    }
}

void int10_service(dos32_regs& r) {
    const u32 ah = hi8(r.eax), al = lo8(r.eax);
    switch (ah) {
        case 0x00:
            set_mode(al & 0x7F, !(al & 0x80));
            break;
        // Cursor, page, scroll and font calls are accepted without effect, and listing them keeps
        // them away from the `once` call under default.
        case 0x01:
        case 0x02:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x0B:
        case 0x11:
            break;
        case 0x03:
            set16(r.edx, 0);
            set16(r.ecx, 0x0607);
            break;
        case 0x08:
            set16(r.eax, 0x0720);
            break;
        case 0x09:
        case 0x0A:
        case 0x0E:
            // Characters go to standard output in the text modes alone; in a graphics mode they
            // are dropped.
            if (vmode <= 3) std::putchar(static_cast<int>(al));
            break;
        case 0x0F:
            // A VESA number such as 0x101 does not fit in AL, so 0x13 stands in for it. AH reports
            // 80 columns.
            set8(r.eax, vmode >= 0x100 ? 0x13 : vmode);
            set8h(r.eax, 0x50);
            set8h(r.ebx, 0);
            break;
        case 0x10:
            palette(r);
            break;
        case 0x12:
            if (lo8(r.ebx) == 0x10) {
                set16(r.ebx, 0x0003);
                set16(r.ecx, 0x0009);
            }
            break;
        case 0x1A:
            if (al == 0) {
                // The function number returned in AL is how a caller learns that the call is
                // supported.
                set8(r.eax, 0x1A);
                set16(r.ebx, 0x0008);
            }
            break;
        case 0x1B:
            set8(r.eax, 0x1B);
            set16(r.ebx, 0x0008);
            break;
        case 0x1C:
            set8(r.eax, 0x1C);
            break;
        case 0x4F:
            vesa(r);
            break;
        default:
            once("int 10h", ah, al);
            break;
    }
}
const IntServiceRegistration int10_reg{0x10, int10_service};

}  // namespace
