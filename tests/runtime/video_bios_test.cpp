/*
 * Tests the video BIOS, int 10h, by calling it with register values and checking the registers,
 * adapter state and guest buffers it leaves. Plain functions are chosen by AH; the VESA ones have
 * AH = 4Fh and answer in AX, 004Fh for success and 014Fh for failure. Several tests rely on the
 * run starting in text mode 3, and several fill buffers with a marker byte first, so that writes
 * past the documented end show up. A custom VESA size is global and is removed right after use.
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

// Above the first megabyte, so these buffers are reached through 32-bit offsets.
constexpr u32 kBuf = 0x00300000;

u32 ax_of(const dos32_regs& r) {
    return r.eax & 0xFFFF;
}

TEST(VideoBios, SetModeClearsUnlessBitSevenIsSet) {
    run_guest([] {
        call_int(0x10, 0x0013);
        EXPECT_EQ(vmode, 0x13u);
        EXPECT_EQ(vw, 320);
        wr8(kVgaWindow, 9);
        // 93h is mode 13h with bit 7 set: the mode is set again and the 9 in the window survives.
        call_int(0x10, 0x0093);
        EXPECT_EQ(vmode, 0x13u);
        EXPECT_EQ(rd8(kVgaWindow), 9);
        call_int(0x10, 0x0013);
        EXPECT_EQ(rd8(kVgaWindow), 0);
    });
}

// In BX, bit 14 asks for the linear frame buffer and bit 15 keeps video memory. Function 4F03h
// reports bit 14 but not bit 15, so C105h comes back as 4105h.
TEST(VideoBios, VesaSetModeForms) {
    run_guest([] {
        struct Case {
            u32 bx;
            u32 mode;
            i32 lfb;
            bool cleared;
            u32 bx_back;  // 4F03h
        };
        const Case cases[] = {
            {0x0013, 0x13, 0, true, 0x0013},
            {0x4101, 0x101, 1, true, 0x4101},
            {0x8101, 0x101, 0, false, 0x0101},
            {0xC105, 0x105, 1, false, 0x4105},
        };
        for (const Case& c : cases) {
            // Marks the frame buffer again for each case, or an earlier clear would hide a missing
            // one.
            wr8(kFrameBufferBase, 1);
            EXPECT_EQ(ax_of(call_int(0x10, 0x4F02, c.bx)), 0x004Fu);
            EXPECT_EQ(vmode, c.mode) << std::hex << c.bx;
            EXPECT_EQ(vesa_lfb, c.lfb) << std::hex << c.bx;
            EXPECT_EQ(rd8(kFrameBufferBase), c.cleared ? 0 : 1) << std::hex << c.bx;
            // The upper half of EBX must come back untouched, as the function answers in BX.
            const dos32_regs r = call_int(0x10, 0x4F03, 0xABCD0000);
            EXPECT_EQ(r.ebx, 0xABCD0000 | c.bx_back);
            EXPECT_EQ(ax_of(r), 0x004Fu);
        }
    });
}

TEST(VideoBios, ModeQueryAndIdentification) {
    run_guest([] {
        struct Case {
            u32 eax, ebx, ecx;  // in
            u32 out_eax, out_ebx, out_ecx, out_edx;
        };
        // A pattern in the upper halves of the registers; answers may change the low 16 bits
        // alone. EDX goes in with FFFFh below, so the cursor query's 0 is a real answer.
        const u32 k = 0x11110000;
        // The rows run in text mode 3. For 0F00h that gives AH = 50h, 80 columns, and AL = 03h;
        // 0800h reads a blank, 20h, with attribute 07h. The last row is a call that leaves the
        // registers alone.
        const Case cases[] = {
            {k | 0x0300, k | 0xFFFF, k | 0xFFFF, k | 0x0300, k | 0xFFFF, k | 0x0607, k | 0},
            {k | 0x0800, k, k, k | 0x0720, k, k, k | 0xFFFF},
            {k | 0x0F00, k | 0x0100, k, k | 0x5003, k | 0x0000, k, k | 0xFFFF},
            {k | 0x1200, k | 0x0010, k, k | 0x1200, k | 0x0003, k | 0x0009, k | 0xFFFF},
            {k | 0x1200, k | 0x0020, k, k | 0x1200, k | 0x0020, k, k | 0xFFFF},
            {k | 0x1A00, k, k, k | 0x1A1A, k | 0x0008, k, k | 0xFFFF},
            {k | 0x1A01, k, k, k | 0x1A01, k, k, k | 0xFFFF},
            {k | 0x1B00, k, k, k | 0x1B1B, k | 0x0008, k, k | 0xFFFF},
            {k | 0x1C05, k, k, k | 0x1C1C, k, k, k | 0xFFFF},
            {k | 0x0100, k, k, k | 0x0100, k, k, k | 0xFFFF},
        };
        for (const Case& c : cases) {
            const dos32_regs r = call_int(0x10, c.eax, c.ebx, c.ecx, k | 0xFFFF);
            EXPECT_EQ(r.eax, c.out_eax) << std::hex << c.eax;
            EXPECT_EQ(r.ebx, c.out_ebx) << std::hex << c.eax;
            EXPECT_EQ(r.ecx, c.out_ecx) << std::hex << c.eax;
            EXPECT_EQ(r.edx, c.out_edx) << std::hex << c.eax;
            EXPECT_EQ(r.eflags, 0x202u) << std::hex << c.eax;  // no function touches carry
        }
        call_int(0x10, 0x4F02, 0x0101);
        EXPECT_EQ(ax_of(call_int(0x10, 0x0F00)), 0x5013u);  // any VESA mode reads as 13h
    });
}

TEST(VideoBios, ControllerInformation) {
    run_guest([] {
        // far pointers reach only the first megabyte: the buffer lies in conventional memory
        constexpr u32 kLow = 0x00050000;
        // The marker byte shows where the function stops writing.
        std::memset(dos32_mem(kLow), 0xCC, 1024);
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F00, 0, 0, 0, kLow)), 0x004Fu);
        EXPECT_EQ(std::memcmp(dos32_mem(kLow), "VESA", 4), 0);
        EXPECT_EQ(rd16(kLow + 4), 0x0102);
        EXPECT_EQ(rd32(kLow + 10), 1u);
        // Memory size in 64 KiB blocks: 64 of them are 4 MiB.
        EXPECT_EQ(rd16(kLow + 18), 64);
        const u32 list = rd32(kLow + 14), oem = rd32(kLow + 6);
        // Far pointers are segment:offset, so segment * 16 + offset must give the place inside the
        // caller's own buffer.
        EXPECT_EQ((list >> 16) * 16 + (list & 0xFFFF), kLow + 0xC0);
        EXPECT_EQ((oem >> 16) * 16 + (oem & 0xFFFF), kLow + 0xE0);
        const u16 modes[] = {0x100, 0x101, 0x103, 0x105, 0xFFFF};
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd16(kLow + 0xC0 + 2 * i), modes[i]);
        EXPECT_STREQ(reinterpret_cast<const char*>(dos32_mem(kLow + 0xE0)), "dos32");
        EXPECT_EQ(rd8(kLow + 0xFF), 0);
        EXPECT_EQ(rd8(kLow + 0x100), 0xCC);  // 256 bytes only

        // A caller that puts VBE2 in the buffer gets version 2.0 and 512 bytes instead of 256.
        std::memcpy(dos32_mem(kLow), "VBE2", 4);
        dos32_vesa_custom(1280, 720);
        call_int(0x10, 0x4F00, 0, 0, 0, kLow);
        dos32_vesa_custom(0, 0);
        EXPECT_EQ(rd16(kLow + 4), 0x0200);
        // The custom mode takes the fifth slot, C0h + 2 * 4, and the end mark moves to CAh.
        EXPECT_EQ(rd16(kLow + 0xC8), 0x17F);
        EXPECT_EQ(rd16(kLow + 0xCA), 0xFFFF);
        EXPECT_EQ(rd8(kLow + 0x1FF), 0);
        EXPECT_EQ(rd8(kLow + 0x200), 0xCC);

        // a DPMI real-mode call: ES:DI = 2000h:0010h
        dos32_regs r{0x4F00, 0, 0, 0, 0, 0x0010, 0, 0x202, 0, 0x2000, 1};
        run_int(0x10, r);
        // The pointers keep the caller's segment 2000h; the offsets are 10h + C0h = D0h and 10h +
        // E0h = F0h.
        EXPECT_EQ(rd32(0x20010 + 14), 0x200000D0u);
        EXPECT_EQ(rd32(0x20010 + 6), 0x200000F0u);
    });
}

TEST(VideoBios, ModeInformation) {
    run_guest([] {
        std::memset(dos32_mem(kBuf), 0xCC, 256);
        // The mode number is accepted with the linear frame buffer bit still set.
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F01, 0, 0x4101, 0, kBuf)), 0x004Fu);
        struct Field {
            u32 offset, size, value;
        };
        // Offset, width in bytes and expected value. The zero at FCh shows that the marker is
        // overwritten up to the last of the 256 bytes.
        const Field fields[] = {
            {0x00, 2, 0x009B},     {0x02, 1, 7}, {0x03, 1, 0},  {0x04, 2, 64},  {0x06, 2, 64},
            {0x08, 2, 0xA000},     {0x0A, 2, 0}, {0x0C, 4, 0},  {0x10, 2, 640}, {0x12, 2, 640},
            {0x14, 2, 480},        {0x16, 1, 8}, {0x17, 1, 16}, {0x18, 1, 1},   {0x19, 1, 8},
            {0x1A, 1, 1},          {0x1B, 1, 4}, {0x1C, 1, 0},  {0x1D, 1, 1},   {0x1E, 2, 0},
            {0x28, 4, 0xE0000000}, {0x2C, 4, 0}, {0xFC, 4, 0},
        };
        for (const Field& f : fields) {
            const u32 v = f.size == 1   ? rd8(kBuf + f.offset)
                          : f.size == 2 ? rd16(kBuf + f.offset)
                                        : rd32(kBuf + f.offset);
            EXPECT_EQ(v, f.value) << std::hex << f.offset;
        }

        std::memset(dos32_mem(kBuf), 0xCC, 256);
        // Without a custom size 17Fh is unknown: the call fails and leaves the buffer as it was.
        // Mode 13h fails too, being no VESA mode.
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F01, 0, 0x017F, 0, kBuf)), 0x014Fu);
        EXPECT_EQ(rd8(kBuf), 0xCC);
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F01, 0, 0x0013, 0, kBuf)), 0x014Fu);
        dos32_vesa_custom(1280, 720);
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F01, 0, 0x017F, 0, kBuf)), 0x004Fu);
        dos32_vesa_custom(0, 0);
        // The size is already removed, but the answer stays in the guest's buffer.
        EXPECT_EQ(rd16(kBuf + 0x12), 1280);
        EXPECT_EQ(rd16(kBuf + 0x14), 720);
    });
}

TEST(VideoBios, BanksScanLinesAndDisplayStart) {
    run_guest([] {
        call_int(0x10, 0x4F02, 0x0101);
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F05, 0, 0, 3)), 0x004Fu);
        EXPECT_EQ(vbank, 3u);
        // BH = 1 asks for the bank. It comes back in DX, with the upper half of EDX preserved.
        EXPECT_EQ(call_int(0x10, 0x4F05, 0x0100, 0, 0x77770000).edx, 0x77770003u);
        const dos32_regs lines = call_int(0x10, 0x4F06, 0x01, 0, 0);
        EXPECT_EQ(lines.ebx & 0xFFFF, 640u);
        EXPECT_EQ(lines.ecx & 0xFFFF, 640u);
        // As many whole 640-byte lines as fit in 4 MiB: 4194304 / 640 = 6553.
        EXPECT_EQ(lines.edx & 0xFFFF, 0x400000u / 640);
        // The call reports success, yet the requested start 5, 6 comes back as 0, 0.
        const dos32_regs start = call_int(0x10, 0x4F07, 0, 5, 6);
        EXPECT_EQ(ax_of(start), 0x004Fu);
        EXPECT_EQ(start.ecx, 0u);
        EXPECT_EQ(start.edx, 0u);
        vpitch = 0;  // a pitch no mode sets (a state file could carry it): no division by zero
        EXPECT_EQ(call_int(0x10, 0x4F06).edx & 0xFFFF, 0u);

        // The warnings below end with this address as the place of the call.
        g_cur_func = 0x00407000;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F04)), 0x014Fu);
        // The repeat fails again but prints nothing: an unhandled function is reported once.
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F04)), 0x014Fu);
        EXPECT_EQ(ax_of(call_int(0x10, 0x4F0A)), 0x014Fu);
        call_int(0x10, 0x4C12);
        call_int(0x10, 0x4C12);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: unhandled int 10h 4Fh 0x4 0 (from 0x00407000)\n"
                  "dos32: unhandled int 10h 4Fh 0xa 0 (from 0x00407000)\n"
                  "dos32: unhandled int 10h 0x4c 0x12 (from 0x00407000)\n");
    });
}

TEST(VideoBios, PaletteFunctions) {
    run_guest([] {
        // Components keep their low six bits: C1h & 3Fh = 1, 82h & 3Fh = 2 and 83h & 3Fh = 3.
        call_int(0x10, 0x1010, 7, 0x8283, 0xC100);  // red C1h, green 82h, blue 83h
        EXPECT_EQ(dac[7][0], 0x01);
        EXPECT_EQ(dac[7][1], 0x02);
        EXPECT_EQ(dac[7][2], 0x03);
        const dos32_regs got = call_int(0x10, 0x1015, 7, 0xFFFFFFFF, 0xFFFFFFFF);
        // Red returns in DH and green and blue in CX. DL and the upper halves keep the FFh bytes
        // passed in.
        EXPECT_EQ(got.edx, 0xFFFF01FFu);
        EXPECT_EQ(got.ecx, 0xFFFF0203u);

        const u8 block[6] = {0x41, 2, 3, 4, 5, 0xFF};
        std::memcpy(dos32_mem(kBuf), block, 6);
        // BX is the first entry, CX the count and EDX the buffer. Entry 255 takes 41h & 3Fh = 1,
        // 2, 3; the next one wraps to entry 0 and takes 4, 5, 3Fh.
        call_int(0x10, 0x1012, 0xFF, 2, kBuf);  // entries 255 and 0
        EXPECT_EQ(dac[255][0], 0x01);
        EXPECT_EQ(dac[0][2], 0x3F);
        std::memset(dos32_mem(kBuf), 0xEE, 16);
        call_int(0x10, 0x1017, 0xFF, 2, kBuf);
        EXPECT_EQ(rd8(kBuf + 0), 0x01);
        EXPECT_EQ(rd8(kBuf + 4), 0x05);
        // Two entries are six bytes, so the seventh keeps its marker.
        EXPECT_EQ(rd8(kBuf + 6), 0xEE);
        call_int(0x10, 0x1017, 0, 0, kBuf + 8);  // no entries
        EXPECT_EQ(rd8(kBuf + 8), 0xEE);
        // With a count of 0 nothing is loaded. The buffer starts with 01h, so a stray load would
        // turn the 4 in entry 0 into 1.
        call_int(0x10, 0x1012, 0, 0, kBuf);
        EXPECT_EQ(dac[0][0], 0x04);
    });
}

TEST(VideoBios, TeletypeWritesToStandardOutputInTextModes) {
    run_guest([] {
        testing::internal::CaptureStdout();
        call_int(0x10, 0x0E41);
        call_int(0x10, 0x0942);
        // Functions 0Eh, 09h and 0Ah print the character in AL while the adapter is in text mode
        // 3. After the switch to mode 13h the D sent below must not appear.
        call_int(0x10, 0x0A43);
        call_int(0x10, 0x0013);
        call_int(0x10, 0x0E44);
        // Standard output is buffered, so it is flushed before the captured text is taken.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ABC");
    });
}

}  // namespace
