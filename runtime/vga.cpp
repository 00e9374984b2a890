/*
 * Emulates the VGA registers and the memory behind the 64 KiB guest window. Guest writes land in
 * the window, a plain copy of one plane or bank, and reach video memory later. In the planar modes
 * modex_flush compares the window with plane xw and spreads the differences over the planes chosen
 * by seq[2]; port writes that change either value flush first and then reload the window. In the
 * banked modes set_bank stores the window and loads another block.
 */
#include "runtime/vga.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/cpu_state.h"
#include "runtime/guest_memory.h"
#include "runtime/input.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"

u8 seq[8], seq_idx;
u8 gc[16], gc_idx;
u8 crtc[32], crtc_idx;
u8 dac[256][3];
u32 dac_w, dac_c, dac_r, dac_rc;

u32 vmode = 3;
i32 vw = 80, vh = 25, vpitch = 80;
i32 vesa_lfb;
u32 vbank;
u32 xw;

dos32_vesa_mode vesa_modes[kVesaModeCount] = {
    {0x100, 640, 400},  {0x101, 640, 480},       {0x103, 800, 600},
    {0x105, 1024, 768}, {kVesaCustomMode, 0, 0},
};

namespace {
// xw and seq have to match the restored window: with another plane in xw, the next modex_flush
// would take the differences between two planes for guest writes.
const dos32::SnapshotBlock vga_blocks[] = {
    {"vga.seq", seq, sizeof seq},
    {"vga.seq_idx", &seq_idx, sizeof seq_idx},
    {"vga.gc", gc, sizeof gc},
    {"vga.gc_idx", &gc_idx, sizeof gc_idx},
    {"vga.crtc", crtc, sizeof crtc},
    {"vga.crtc_idx", &crtc_idx, sizeof crtc_idx},
    {"vga.dac", dac, sizeof dac},
    {"vga.dac_w", &dac_w, sizeof dac_w},
    {"vga.dac_c", &dac_c, sizeof dac_c},
    {"vga.dac_r", &dac_r, sizeof dac_r},
    {"vga.dac_rc", &dac_rc, sizeof dac_rc},
    {"vga.vmode", &vmode, sizeof vmode},
    {"vga.vw", &vw, sizeof vw},
    {"vga.vh", &vh, sizeof vh},
    {"vga.vpitch", &vpitch, sizeof vpitch},
    {"vga.vesa_lfb", &vesa_lfb, sizeof vesa_lfb},
    {"vga.vbank", &vbank, sizeof vbank},
    {"vga.xw", &xw, sizeof xw},
};
const dos32::SnapshotRegistration vga_reg{vga_blocks};

constexpr u32 kBankCount = kVgaMemorySize / kVgaPlaneSize;

// Loads the window with a copy of a 64 KiB block of video memory.
void window_load(const u8* block) {
    std::memcpy(vga_window(), block, kVgaWindowSize);
}

void clear_planes() {
    std::memset(vga_mem, 0, 4 * kVgaPlaneSize);
}

// The lowest plane of a map mask, or `fallback` when the mask selects none.
u32 lowest_plane(u8 mask, u32 fallback) {
    for (u32 p = 0; p < 4; ++p)
        if (mask & (1u << p)) return p;
    return fallback;
}

// Palette data port: the component index is bounded whatever value a state load left in it.
u8& dac_component(u32 entry, u32& component) {
    if (component > 2) component = 0;
    return dac[entry & 0xFF][component];
}
void dac_advance(u32& entry, u32& component) {
    if (++component > 2) {
        component = 0;
        entry = (entry + 1) & 0xFF;
    }
}

void write_sequencer(u8 value) {
    const u32 reg = seq_idx & 7;
    if (reg == 2 && vga_planar()) {
        // The pending bytes were written under the old mask, so they are flushed before seq[2] and
        // xw change. A value of 0x0C then exposes plane 2; a mask of 0 keeps the current plane.
        modex_flush();
        seq[2] = value;
        xw = lowest_plane(value, xw & 3);
        window_load(vga_plane(xw));
        return;
    }
    if (reg == 4 && vmode == 0x13 && ((seq[4] ^ value) & 0x08)) {
        const bool chained = value & 0x08;
        if (!chained) {
            // Planes and window are zeroed together and plane 0 is exposed; otherwise the next
            // modex_flush would carry the window's leftovers into the planes as guest writes.
            clear_planes();
            std::memset(vga_window(), 0, kVgaWindowSize);
            xw = 0;
        }
        if (dos32_tracing())
            std::fprintf(stderr, "dos32: VGA %s\n", chained ? "chained" : "unchained (mode X)");
    }
    seq[reg] = value;
}

void write_graphics(u8 value) {
    const u32 reg = gc_idx & 15;
    gc[reg] = value;
    // Register 4 selects the plane the guest reads. The flush compares against the old plane, so
    // xw changes after it.
    if (reg == 4 && vga_planar() && (value & 3u) != (xw & 3)) {
        modex_flush();
        xw = value & 3u;
        window_load(vga_plane(xw));
    }
}
}  // namespace

const dos32_vesa_mode* vesa_mode_find(u32 m) {
    m &= 0x1FF;
    for (const auto& e : vesa_modes) {
        if (e.mode != m) continue;
        if (e.mode == kVesaCustomMode && e.width == 0) return nullptr;
        return &e;
    }
    return nullptr;
}

bool vga_planar() {
    return vmode == 0x12 || (vmode == 0x13 && !(seq[4] & 0x08));
}
u8* vga_plane(u32 p) {
    return vga_mem + (p & 3) * kVgaPlaneSize;
}
u8* vga_window() {
    return dos32_mem(kVgaWindow);
}

void modex_flush() {
    if (!vga_planar()) return;
    u8* win = vga_window();
    u8* exposed = vga_plane(xw);
    const u32 mask = seq[2] & 0x0F;
    // With the exposed plane as sole target the window already is the new plane: mask 0x04 with xw
    // 2 needs no comparison.
    if (mask == (1u << (xw & 3))) {
        std::memcpy(exposed, win, kVgaWindowSize);
        return;
    }
    // Eight equal bytes are skipped in one step. With xw 0 and mask 0x06, a changed byte goes to
    // planes 1 and 2 while plane 0 keeps its old value.
    for (u32 o = 0; o < kVgaWindowSize; o += 8) {
        u64 a, b;
        std::memcpy(&a, win + o, 8);
        std::memcpy(&b, exposed + o, 8);
        if (a == b) continue;
        for (u32 i = o; i < o + 8; ++i) {
            const u8 v = win[i];
            if (v == exposed[i]) continue;
            for (u32 p = 0; p < 4; ++p)
                if (mask & (1u << p)) vga_plane(p)[i] = v;
        }
    }
    // Without this reload, a byte meant for other planes would stay visible and count as a change
    // again at the next flush, under whatever mask is set by then.
    window_load(exposed);
}

// Copies within video memory in write mode 1, where the selected planes each move their own bytes.
// The result is 0, with nothing touched, when the mode or the source address does not qualify, and
// 1 once the copy is done.
int recomp_vga_movs(u32 dst, u32 src, u32 count, u32 size, int direction) {
    if (!vga_planar() || src < kVgaWindow || src >= kVgaWindow + kVgaWindowSize || (gc[5] & 3) != 1)
        return 0;
    modex_flush();
    const u32 n = count * size;
    if (direction < 0) {
        // A backward move is given the address of its last element, so both pointers go down to
        // the lowest byte: 4 elements of size 4 step back 12. The test keeps a count of 0 from
        // wrapping.
        const u32 back = (count ? count - 1 : 0) * size;
        dst -= back;
        src -= back;
    }
    const u32 mask = seq[2] & 0x0F;
    for (u32 p = 0; p < 4; ++p) {
        if (!(mask & (1u << p))) continue;
        u8* plane = vga_plane(p);
        for (u32 i = 0; i < n; ++i) plane[(dst + i) & 0xFFFF] = plane[(src + i) & 0xFFFF];
    }
    // The planes changed behind the window; left stale, its old bytes would be flushed back over
    // the copy.
    window_load(vga_plane(xw));
    return 1;
}

void set_mode(unsigned mode, int clear) {
    {
        std::lock_guard<std::recursive_mutex> lock(video_lock());
        vmode = mode;
        vbank = 0;
        vesa_lfb = 0;
        if (mode == 0x13) {
            vw = 320, vh = 200, vpitch = 320;
            seq[2] = 0x0F;
            // Bit 3 of 0x0E is chain-4, so vga_planar() stays false until the guest clears it.
            seq[4] = 0x0E;
            crtc[0x0C] = crtc[0x0D] = 0;
            crtc[0x13] = 0x28;
            gc[5] = 0x40;
        } else if (mode == 0x12) {
            vw = 640, vh = 480, vpitch = 80;
            seq[2] = 0x0F;
            gc[5] = 0;
            crtc[0x0C] = crtc[0x0D] = 0;
            xw = 0;
            clear_planes();
        } else if (mode < 0x100) {
            vw = 80, vh = 25, vpitch = 80;
        } else {
            // Bit 14 asks for the linear frame buffer and is not part of the number: 0x4101 gives
            // vmode 0x101 and vesa_lfb 1.
            const u32 m = mode & 0x1FF;
            if (const dos32_vesa_mode* e = vesa_mode_find(m)) vw = e->width, vh = e->height;
            vpitch = vw;
            vesa_lfb = mode >= 0x4000;
            vmode = m;
        }
        if (clear) {
            std::memset(vga_window(), 0, kVgaWindowSize);
            std::memset(vga_mem, 0, kVgaMemorySize);
            std::memset(dos32_mem(kFrameBufferBase), 0, kFrameBufferSize);
        }
    }
    if (dos32_tracing())
        std::fprintf(stderr, "dos32: video mode %#x %dx%d%s\n", mode, vw, vh,
                     vesa_lfb ? " (LFB)" : "");
}

void set_bank(int bank) {
    if (static_cast<u32>(bank) == vbank) return;
    std::lock_guard<std::recursive_mutex> lock(video_lock());
    // The old block is stored while vbank still names it: bank 3 goes to offset 0x30000. The
    // modulo keeps the offset inside video memory whatever vbank holds.
    std::memcpy(vga_mem + (vbank % kBankCount) * kVgaPlaneSize, vga_window(), kVgaWindowSize);
    vbank = static_cast<u32>(bank) & 0x3F;
    window_load(vga_mem + vbank * kVgaPlaneSize);
}

int dos32_video_mode() {
    return static_cast<int>(vmode);
}

int dos32_vesa_custom(int width, int height) {
    // Cut to the 16 bits the table can hold before the size check. A width of 0 passes and
    // withdraws the mode, since vesa_mode_find then returns null.
    const u32 w = static_cast<u32>(width) & 0xFFFF, h = static_cast<u32>(height) & 0xFFFF;
    if (static_cast<u64>(w) * h > kVgaMemorySize) return 0;
    vesa_modes[kVesaModeCount - 1].width = static_cast<u16>(w);
    vesa_modes[kVesaModeCount - 1].height = static_cast<u16>(h);
    return 1;
}

u8 vga_port_read(u32 port) {
    switch (port) {
        case 0x3C5:
            return seq[seq_idx & 7];
        case 0x3CF:
            return gc[gc_idx & 15];
        case 0x3D5:
            return crtc[crtc_idx & 31];
        case 0x3C7:
            return 3;
        case 0x3C8:
            return static_cast<u8>(dac_w);
        case 0x3C9: {
            const u8 v = dac_component(dac_r, dac_rc);
            dac_advance(dac_r, dac_rc);
            return v;
        }
        default:
            return 0xFF;
    }
}

void vga_port_write(u32 port, u8 value) {
    switch (port) {
        case 0x3C4:
            seq_idx = value;
            break;
        case 0x3CE:
            gc_idx = value;
            break;
        case 0x3D4:
            crtc_idx = value;
            break;
        case 0x3C5:
            write_sequencer(value);
            break;
        case 0x3CF:
            write_graphics(value);
            break;
        case 0x3D5:
            crtc[crtc_idx & 31] = value;
            break;
        case 0x3C7:
            // Reads and writes keep separate positions, and setting an index restarts at component
            // 0. After 5 to port 0x3C8, three data writes fill dac[5] and the fourth goes to
            // dac[6][0].
            dac_r = value, dac_rc = 0;
            break;
        case 0x3C8:
            dac_w = value, dac_c = 0;
            break;
        case 0x3C9:
            dac_component(dac_w, dac_c) = value & 0x3F;
            dac_advance(dac_w, dac_c);
            break;
        default:
            break;
    }
}
