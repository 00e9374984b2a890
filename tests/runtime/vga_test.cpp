/*
 * Tests the emulated VGA adapter through its ports, its mode and bank functions and the 64 KiB
 * window the guest reads and writes. The window is plain memory that holds a copy of one plane or
 * bank, so a guest write stays there until a port write or bank switch flushes it to video memory
 * and loads the next view. Tests therefore write to the window, trigger a switch, and look at the
 * planes or banks behind it. The adapter state is global and starts afresh with each guest run,
 * but the custom VESA size is put back by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc_fixture.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;
using pc_test::call_int;

// A 16-bit write to an index port sets the index from the low byte and the data from the high
// byte, here sequencer register 2.
void set_map_mask(u32 mask) {
    recomp_out16(0x3C4, mask << 8 | 0x02);
}
// Sequencer register 4 goes from 0Eh, set by mode 13h, to 06h. That clears bit 3, chain-four, and
// makes the planes separately addressable.
void enter_mode_x() {
    call_int(0x10, 0x0013);
    recomp_out16(0x3C4, 0x0604);
}
u8 window(u32 o) {
    return rd8(kVgaWindow + o);
}

TEST(VgaPlanes, MapMaskChangeFlushesAndExposesTheLowestPlane) {
    run_guest([] {
        enter_mode_x();
        ASSERT_TRUE(vga_planar());
        set_map_mask(0x02);
        EXPECT_EQ(xw, 1u);
        wr8(kVgaWindow + 100, 5);
        // Changing the mask makes the pending 5 land in plane 1, which was selected when it was
        // written, and not in plane 0.
        set_map_mask(0x01);
        EXPECT_EQ(vga_plane(1)[100], 5);
        EXPECT_EQ(vga_plane(0)[100], 0);
        EXPECT_EQ(xw, 0u);
        EXPECT_EQ(window(100), 0);  // the window now shows plane 0
        // a mask that selects no plane keeps the exposed one
        set_map_mask(0x00);
        EXPECT_EQ(xw, 0u);
        // 0Ch selects planes 2 and 3; the lower one is exposed.
        set_map_mask(0x0C);
        EXPECT_EQ(xw, 2u);
    });
}

// A flush finds written bytes by comparing the window with the exposed plane, and copies the
// differing ones to the planes in the mask. A byte that matches can't be told from one never
// written, so planes 1 to 3 keep their 9 at offset 7, while the 3 at offset 8 reaches all four.
TEST(VgaPlanes, AByteEqualToTheExposedPlaneIsNoWrite) {
    run_guest([] {
        enter_mode_x();
        // Written straight to the planes, behind the window; plane 0 stays 0 there because it is
        // the exposed one.
        for (u32 p = 1; p < 4; ++p) vga_plane(p)[7] = 9;
        set_map_mask(0x0F);
        ASSERT_EQ(window(7), 0);
        wr8(kVgaWindow + 7, 0);  // the guest writes 0 over plane 0's 0
        wr8(kVgaWindow + 8, 3);  // and 3 where every plane holds 0
        set_map_mask(0x01);
        for (u32 p = 1; p < 4; ++p) {
            EXPECT_EQ(vga_plane(p)[7], 9) << p;
            EXPECT_EQ(vga_plane(p)[8], 3) << p;
        }
        EXPECT_EQ(vga_plane(0)[8], 3);
    });
}

// Graphics register 4 picks the plane to read. It shares the one window with the map mask, so
// selecting another plane has to flush pending writes first.
TEST(VgaPlanes, ReadMapSelect) {
    run_guest([] {
        enter_mode_x();
        vga_plane(3)[20] = 0x33;
        set_map_mask(0x01);
        wr8(kVgaWindow + 20, 0x11);
        // the plane already exposed: no flush, the write stays pending in the window
        recomp_out16(0x3CE, 0x0004);
        EXPECT_EQ(vga_plane(0)[20], 0);
        EXPECT_EQ(window(20), 0x11);
        // another plane: flush, then the window shows it
        recomp_out16(0x3CE, 0x0304);
        EXPECT_EQ(vga_plane(0)[20], 0x11);
        EXPECT_EQ(xw, 3u);
        EXPECT_EQ(window(20), 0x33);
        EXPECT_EQ(gc[4], 3);
    });
}

TEST(VgaPlanes, ChainFourOffStartsModeXCleared) {
    Dos32Config config = guest_test::default_config();
    // Tracing is on so that both chain switches leave a line on stderr.
    config.trace = 1;
    run_guest(
        [] {
            call_int(0x10, 0x0013);
            // Non-zero patterns in the planes and the window show that unchaining clears both.
            std::memset(vga_mem, 0x44, 4 * kVgaPlaneSize);
            std::memset(vga_window(), 0x55, kVgaWindowSize);
            testing::internal::CaptureStderr();
            recomp_out16(0x3C4, 0x0604);
            EXPECT_EQ(vga_plane(2)[123], 0);
            EXPECT_EQ(window(123), 0);
            EXPECT_EQ(xw, 0u);
            // back to chained: nothing is cleared
            wr8(kVgaWindow + 5, 0x66);
            recomp_out16(0x3C4, 0x0E04);
            EXPECT_FALSE(vga_planar());
            EXPECT_EQ(window(5), 0x66);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "dos32: VGA unchained (mode X)\ndos32: VGA chained\n");
        },
        config);
}

TEST(VgaModes, SetModeGeometry) {
    run_guest([] {
        // Bit 14 asks for the linear frame buffer. It is stripped from the stored mode, 0x4101
        // giving 0x101, and shows up in vesa_lfb instead.
        set_mode(0x4101, 1);
        EXPECT_EQ(vmode, 0x101u);
        EXPECT_EQ(vw, 640);
        EXPECT_EQ(vh, 480);
        EXPECT_EQ(vpitch, 640);
        EXPECT_EQ(vesa_lfb, 1);

        set_mode(0x13, 1);
        EXPECT_EQ(seq[2], 0x0F);
        EXPECT_EQ(seq[4], 0x0E);
        // 28h is 40, the 320-byte line counted in units of 8 bytes.
        EXPECT_EQ(crtc[0x13], 0x28);
        EXPECT_EQ(gc[5], 0x40);
        // The mode number and vesa_lfb still change; 320x200 is left over from mode 13h.
        set_mode(0x110, 1);  // not offered: the size stays
        EXPECT_EQ(vmode, 0x110u);
        EXPECT_EQ(vw, 320);
        EXPECT_EQ(vh, 200);
        EXPECT_EQ(vpitch, 320);
        EXPECT_EQ(vesa_lfb, 0);

        set_mode(0x17F, 1);  // custom mode without a size: no match
        EXPECT_EQ(vw, 320);
        ASSERT_EQ(dos32_vesa_custom(1280, 720), 1);
        set_mode(0x17F, 1);
        EXPECT_EQ(vw, 1280);
        EXPECT_EQ(vh, 720);
        // The custom size outlives the guest run, so it is removed here;
        // CustomModeMustFitInVideoMemory expects mode 17Fh to be absent until it sets one.
        dos32_vesa_custom(0, 0);

        set_mode(0x03, 1);
        EXPECT_EQ(vw, 80);
        EXPECT_EQ(vh, 25);
        EXPECT_EQ(vpitch, 80);
    });
}

TEST(VgaModes, ClearingVideoMemory) {
    run_guest([] {
        // A different value in each region shows which of them a mode set clears.
        const auto fill = [] {
            std::memset(vga_window(), 1, kVgaWindowSize);
            std::memset(vga_mem, 2, kVgaMemorySize);
            std::memset(dos32_mem(kFrameBufferBase), 3, kFrameBufferSize);
        };
        fill();
        set_mode(0x12, 0);  // mode 12h clears its planes whatever it is told
        // Mode 12h clears just the four 64 KiB planes: the byte right after them keeps its 2, and
        // the window and frame buffer keep theirs.
        EXPECT_EQ(vga_plane(3)[0xFFFF], 0);
        EXPECT_EQ(vga_mem[4 * kVgaPlaneSize], 2);
        EXPECT_EQ(window(0), 1);
        EXPECT_EQ(rd8(kFrameBufferBase), 3);

        fill();
        set_mode(0x13, 0);
        EXPECT_EQ(window(0), 1);
        EXPECT_EQ(vga_mem[0], 2);
        set_mode(0x13, 1);
        // The last byte of each region is checked, so a clear that stops short would fail.
        EXPECT_EQ(window(0xFFFF), 0);
        EXPECT_EQ(vga_mem[kVgaMemorySize - 1], 0);
        EXPECT_EQ(rd8(kFrameBufferBase + kFrameBufferSize - 1), 0);
    });
}

TEST(VgaModes, TraceNamesTheModeAsPassed) {
    Dos32Config config = guest_test::default_config();
    config.trace = 1;
    run_guest(
        [] {
            testing::internal::CaptureStderr();
            set_mode(0x4101, 0);
            set_mode(0x13, 0);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "dos32: video mode 0x4101 640x480 (LFB)\ndos32: video mode 0x13 320x200\n");
        },
        config);
}

TEST(VgaModes, BankSwitchKeepsTheOldBankAndShowsTheNew) {
    run_guest([] {
        // In this mode the window shows one 64 KiB bank of video memory, starting with bank 0.
        set_mode(0x101, 1);
        std::memset(vga_mem + 1 * 0x10000, 0x77, 0x10000);
        wr8(kVgaWindow + 9, 0x99);
        // Video memory is 4 MiB, which makes 64 banks: 65 & 63 = 1.
        set_bank(65);  // masked to bank 1
        EXPECT_EQ(vbank, 1u);
        EXPECT_EQ(vga_mem[9], 0x99);  // bank 0 got the window
        EXPECT_EQ(window(9), 0x77);
        wr8(kVgaWindow + 9, 0x12);
        // No flush either, so the 12h waits in the window until the switch to bank 0 below.
        set_bank(1);  // the same bank: nothing happens
        EXPECT_EQ(vga_mem[0x10000 + 9], 0x77);
        set_bank(0);
        EXPECT_EQ(vga_mem[0x10000 + 9], 0x12);
        EXPECT_EQ(window(9), 0x99);
    });
}

TEST(VgaRegisters, IndexAndDataPortsReadBack) {
    run_guest([] {
        call_int(0x10, 0x0013);
        struct Case {
            u32 index_port, index, data_port;
            u8 value;
            const u8* reg;
        };
        const Case cases[] = {
            {0x3C4, 0x0B, 0x3C5, 0x0C, &seq[3]},    // index masked to 8 registers
            {0x3CE, 0x18, 0x3CF, 0x5A, &gc[8]},     // to 16
            {0x3D4, 0x33, 0x3D5, 0xA5, &crtc[19]},  // to 32
        };
        // reg points at the array element the masked index must reach: 0Bh & 7 = 3, 18h & 15 = 8
        // and 33h & 31 = 19. Reading the port back alone would not reveal a wrong slot.
        for (const Case& c : cases) {
            recomp_out8(c.index_port, c.index);
            recomp_out8(c.data_port, c.value);
            EXPECT_EQ(*c.reg, c.value);
            EXPECT_EQ(recomp_in8(c.data_port), c.value);
        }
    });
}

TEST(VgaRegisters, PaletteDataPortsStepThroughComponentsAndEntries) {
    run_guest([] {
        recomp_out8(0x3C8, 255);
        EXPECT_EQ(recomp_in8(0x3C8), 255);
        // Three writes fill entry 255 and move on to the next entry, so the fourth value becomes
        // the first component of entry 0.
        for (u8 v : {0x45, 0x01, 0x02, 0x03}) recomp_out8(0x3C9, v);
        EXPECT_EQ(dac[255][0], 0x05);  // 45h keeps its low six bits
        EXPECT_EQ(dac[255][2], 0x02);
        EXPECT_EQ(dac[0][0], 0x03);  // the entry wrapped to 0
        EXPECT_EQ(recomp_in8(0x3C8), 0);
        EXPECT_EQ(recomp_in8(0x3C7), 3);
        // Reading has its own start index, set through port 3C7h, and wraps from entry 255 to 0 in
        // the same way.
        recomp_out8(0x3C7, 255);
        u8 got[4];
        for (u8& g : got) g = recomp_in8(0x3C9);
        EXPECT_EQ(got[0], 0x05);
        EXPECT_EQ(got[1], 0x01);
        EXPECT_EQ(got[2], 0x02);
        EXPECT_EQ(got[3], 0x03);
    });
}

// Index values a state file can carry beyond the register arrays stay inside them.
TEST(VgaRegisters, LoadedIndicesOutOfRangeStayInsideTheArrays) {
    run_guest([] {
        // Entry 1000 is used as 1000 & 255 = 232, and component 7 counts as 0, so one write leaves
        // dac_c at 1.
        dac_w = 1000, dac_c = 7;
        recomp_out8(0x3C9, 0x21);
        EXPECT_EQ(dac[1000 & 0xFF][0], 0x21);
        EXPECT_EQ(dac_c, 1u);
        dac_r = 0x1FF, dac_rc = 9;
        EXPECT_EQ(recomp_in8(0x3C9), dac[0xFF][0]);
        set_mode(0x101, 1);
        // Set directly, as a loaded state could. The flush in set_bank masks it: 200 & 63 = 8.
        vbank = 200;
        wr8(kVgaWindow, 0x42);
        set_bank(1);
        EXPECT_EQ(vga_mem[8 * 0x10000], 0x42);  // bank 200 stood for bank 8
    });
}

TEST(VgaModes, CustomModeMustFitInVideoMemory) {
    // 4096 * 1025 = 4198400 is just over the 4194304 bytes of video memory, while 2048 * 2048
    // below fills them exactly.
    EXPECT_EQ(dos32_vesa_custom(4096, 1025), 0);
    EXPECT_EQ(vesa_mode_find(0x17F), nullptr);
    EXPECT_EQ(dos32_vesa_custom(2048, 2048), 1);
    ASSERT_NE(vesa_mode_find(0x17F), nullptr);
    // The product, 4294836225, is too big for a signed 32-bit integer, so the size check must not
    // wrap.
    EXPECT_EQ(dos32_vesa_custom(65535, 65535), 0);
    EXPECT_EQ(vesa_mode_find(0x17F)->width, 2048);  // a refused size leaves the previous one
    dos32_vesa_custom(0, 0);
    EXPECT_EQ(vesa_mode_find(0x17F), nullptr);
}

TEST(VgaCopy, WriteModeOneCopiesWithinEachMaskedPlane) {
    run_guest([] {
        enter_mode_x();
        for (u32 p = 0; p < 4; ++p)
            for (u32 i = 0; i < 16; ++i) vga_plane(p)[i] = static_cast<u8>(p * 16 + i);
        // The planes were filled behind the window. Without this copy the next flush would take
        // the window's old zeros for guest writes to plane 0.
        std::memcpy(vga_window(), vga_plane(0), kVgaPlaneSize);  // plane 0 exposed
        // Graphics register 5 becomes 41h, whose low bits select write mode 1: bytes are copied
        // inside each plane instead of passing through the window.
        recomp_out16(0x3CE, 0x4105);
        set_map_mask(0x05);
        // Four elements of 4 bytes, going forward. Mask 5 selects planes 0 and 2, so plane 1 stays
        // 0 at the target.
        ASSERT_EQ(recomp_vga_movs(kVgaWindow + 1000, kVgaWindow, 4, 4, 1), 1);
        for (u32 i = 0; i < 16; ++i) {
            EXPECT_EQ(vga_plane(0)[1000 + i], i);
            EXPECT_EQ(vga_plane(2)[1000 + i], 32 + i);
            EXPECT_EQ(vga_plane(1)[1000 + i], 0);
        }
        EXPECT_EQ(window(1005), 5);  // the window shows the exposed plane again

        // a backward copy names the last element; offsets wrap at 64 KiB
        ASSERT_EQ(recomp_vga_movs(kVgaWindow + 0xFFFF + 2, kVgaWindow + 3, 4, 1, -1), 1);
        EXPECT_EQ(vga_plane(0)[0xFFFE], 0);
        EXPECT_EQ(vga_plane(0)[0xFFFF], 1);
        EXPECT_EQ(vga_plane(0)[0], 2);  // copied ascending: source bytes 0..3 -> FFFEh..1
        EXPECT_EQ(vga_plane(0)[1], 3);

        struct Miss {
            u32 src;
            u8 gc5;
        };
        // A source one byte below the window, one just past its end, and write mode 0. A result of
        // 0 means the function did not do the copy.
        for (const Miss& m : {Miss{kVgaWindow - 1, 0x41}, Miss{kVgaWindow + 0x10000, 0x41},
                              Miss{kVgaWindow, 0x40}}) {
            recomp_out16(0x3CE, m.gc5 << 8 | 0x05);
            EXPECT_EQ(recomp_vga_movs(kVgaWindow + 500, m.src, 4, 1, 1), 0);
        }
        recomp_out16(0x3CE, 0x4105);
        recomp_out16(0x3C4, 0x0E04);  // chained: an ordinary copy
        EXPECT_EQ(recomp_vga_movs(kVgaWindow + 500, kVgaWindow, 4, 1, 1), 0);
    });
}

TEST(VgaModes, ANewRunStartsFromThePowerOnAdapter) {
    run_guest([] {
        call_int(0x10, 0x0013);
        recomp_out16(0x3C4, 0x0604);
        set_map_mask(0x04);
        // Gives palette entry 9 a colour; the next line sets CRTC register 13h to 22h. The second
        // run must see neither.
        call_int(0x10, 0x1010, 9, 0x0101, 0x0100);
        recomp_out16(0x3D4, 0x2213);
    });
    run_guest([] {
        EXPECT_EQ(vmode, 3u);
        EXPECT_EQ(vw, 80);
        EXPECT_EQ(vh, 25);
        EXPECT_EQ(vpitch, 80);
        EXPECT_EQ(xw, 0u);
        EXPECT_EQ(seq[2], 0);
        EXPECT_EQ(seq[4], 0);
        EXPECT_EQ(crtc[0x13], 0);
        EXPECT_EQ(dac[9][0], 0);
        // 449h is the current video mode byte in the BIOS data area.
        EXPECT_EQ(rd8(0x449), 3);
    });
}

}  // namespace
