// The emulated VGA/VESA adapter: sequencer, graphics controller, CRT controller and palette
// registers, the planar and banked layouts of video memory, the lazy way guest writes in the
// 64 KiB window reach the planes, and the mode and bank switches.
#pragma once
#include "runtime/types.h"

constexpr u32 kVgaWindow = 0xA0000;
constexpr u32 kVgaWindowSize = 0x10000;
constexpr u32 kVgaPlaneSize = 0x10000;

// Registers. Index bytes address their register masked to the register count.
extern u8 seq[8], seq_idx;
extern u8 gc[16], gc_idx;
extern u8 crtc[32], crtc_idx;
extern u8 dac[256][3];
extern u32 dac_w, dac_c, dac_r, dac_rc;

// Mode state.
extern u32 vmode;
extern i32 vw, vh, vpitch;
extern i32 vesa_lfb;
extern u32 vbank;
// The exposed plane the window mirrors in the planar modes.
extern u32 xw;

struct dos32_vesa_mode {
    u16 mode, width, height;
};
constexpr int kVesaModeCount = 5;
constexpr u16 kVesaCustomMode = 0x17F;
extern dos32_vesa_mode vesa_modes[kVesaModeCount];

// The entry of `vesa_modes` for mode number m (AND 1FFh), null when it is not offered; the
// custom mode is offered only while its width is non-zero.
const dos32_vesa_mode* vesa_mode_find(u32 m);

// Mode 12h, or mode 13h with chain-4 clear (mode X).
bool vga_planar();
// Plane p of video memory (planar modes) and the window as the guest sees it.
u8* vga_plane(u32 p);
u8* vga_window();

void set_mode(unsigned mode, int clear);
void set_bank(int bank);
void modex_flush();
int recomp_vga_movs(u32 dst, u32 src, u32 count, u32 size, int direction);
int dos32_video_mode();
// Sets the size of the custom mode 17Fh. A size whose pixels do not fit in the 4 MiB of video
// memory is refused (result 0) and the previous size stays.
int dos32_vesa_custom(int width, int height);

// Port access of the VGA registers; the caller has already picked a VGA port.
u8 vga_port_read(u32 port);
void vga_port_write(u32 port, u8 value);
