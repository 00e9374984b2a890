/*
 * Checks that the screen read-out turns emulated video memory into the right XRGB pixels in
 * chained, planar, linear and banked modes. A typical test sets a mode through INT 10h, loads the
 * test palette, writes the pattern through guest memory in that mode's layout, and compares the
 * captured frame with the palette colour expected at each pixel. The order matters: the mode
 * decides how later writes are stored, and the map mask or bank must be selected before the bytes
 * meant for it. Later tests also set the adapter's geometry variables directly to reach layouts
 * that no mode gives.
 */
#include "runtime/screen_readout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pc_fixture.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;
using pc_test::call_int;
using pc_test::frame;
using pc_test::pattern;
using pc_test::Picture;
using pc_test::test_xrgb;

// Compares every pixel of a w x h picture with the expected XRGB value; names the first
// mismatch.
testing::AssertionResult shows(const Picture& p, int w, int h,
                               const std::function<u32(int, int)>& expected) {
    // The order of checks matters: without a picture the size is still -1, and only a matching
    // size makes the indexing in at() agree with the loops below.
    if (!p.ok) return testing::AssertionFailure() << "no picture";
    if (p.w != w || p.h != h)
        return testing::AssertionFailure()
               << "size " << p.w << "x" << p.h << ", wanted " << w << "x" << h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (p.at(x, y) != expected(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << p.at(x, y)
                       << ", wanted " << expected(x, y);
    return testing::AssertionSuccess();
}

void set_map_mask(u32 mask) {
    // The low byte goes to the index port and the high byte to the data port after it, so mask 4
    // is sent as 0x0402: index 2, data 4.
    recomp_out16(0x3C4, mask << 8 | 0x02);
}
void enter_mode_x() {
    call_int(0x10, 0x0013);
    recomp_out16(0x3C4, 0x0604);  // memory mode: chain-4 off
}

TEST(PaletteConversion, WidensTheLowSixBitsOfEachComponent) {
    struct Case {
        u8 rgb[3];
        u32 xrgb;
    };
    // A component c becomes c * 4 + c / 16, so 63 reaches 255 and 32 gives 128 + 2 = 0x82. In the
    // last case the top two bits are dropped first: 0xFF counts as 63 and 0x40 as 0.
    const Case cases[] = {
        {{63, 0, 32}, 0x00FF0082},        {{0, 0, 0}, 0},
        {{63, 63, 63}, 0x00FFFFFF},       {{1, 16, 47}, 0x000441BE},
        {{0xFF, 0x40, 0x3F}, 0x00FF00FF},
    };
    for (const Case& c : cases) EXPECT_EQ(dos32_palette_xrgb(c.rgb), c.xrgb);
}

TEST(ScreenReadout, ChainedMode13ShowsTheWindowThroughThePalette) {
    run_guest([] {
        call_int(0x10, 0x0013);
        pc_test::load_test_palette();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) wr8(kVgaWindow + y * 320 + x, pattern(x, y));
        const auto want = [](int x, int y) { return test_xrgb(pattern(x, y)); };
        EXPECT_TRUE(shows(frame(), 320, 200, want));
        // a smaller limit gives the top-left corner, rows packed at the limit's width
        EXPECT_TRUE(shows(frame(100, 50), 100, 50, want));

        std::vector<u8> pixels(320 * 200);
        u32 pal[256];
        ASSERT_EQ(dos32_frame_indexed(pixels.data(), 320, 200, pal), 1);
        // The indexed form returns the raw colour numbers, so they equal the window byte for byte;
        // the colours come separately in pal.
        EXPECT_EQ(std::memcmp(pixels.data(), dos32_mem(kVgaWindow), pixels.size()), 0);
        for (u32 i = 0; i < 256; ++i) ASSERT_EQ(pal[i], test_xrgb(i)) << i;
        // any other size is refused and nothing is written
        std::vector<u8> untouched(320 * 200, 0x5A);
        EXPECT_EQ(dos32_frame_indexed(untouched.data(), 320, 199, pal), 0);
        EXPECT_EQ(untouched[0], 0x5A);
    });
}

TEST(ScreenReadout, ModeXReadsFourPlanesIncludingUnflushedWrites) {
    run_guest([] {
        enter_mode_x();
        pc_test::load_test_palette();
        for (u32 p = 0; p < 4; ++p) {
            set_map_mask(1u << p);
            // Plane p holds the columns whose x mod 4 is p, 80 bytes to a row: pixel 6 of row 0 is
            // byte 1 of plane 2.
            for (int y = 0; y < 200; ++y)
                for (int x = static_cast<int>(p); x < 320; x += 4)
                    wr8(kVgaWindow + y * 80 + x / 4, pattern(x, y));
        }
        // plane 3's writes are still only in the window
        EXPECT_TRUE(
            shows(frame(), 320, 200, [](int x, int y) { return test_xrgb(pattern(x, y)); }));

        // a write under map mask 0Fh that no flush has carried yet shows in all four planes
        set_map_mask(0x0F);
        wr8(kVgaWindow + 0, 0xAB);
        const Picture p = frame();
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, 0), test_xrgb(0xAB)) << x;
        // Pixel 4 is byte 1 of plane 0, which was not written again, so it must keep its pattern.
        EXPECT_EQ(p.at(4, 0), test_xrgb(pattern(4, 0)));

        u8 indexed[320 * 200];
        u32 pal[256];
        EXPECT_EQ(dos32_frame_indexed(indexed, 320, 200, pal), 0);
    });
}

TEST(ScreenReadout, ModeXStartAddressAndOffsetRegister) {
    run_guest([] {
        enter_mode_x();
        pc_test::load_test_palette();
        for (u32 p = 0; p < 4; ++p) {
            set_map_mask(1u << p);
            for (int y = 0; y < 200; ++y)
                for (int x = static_cast<int>(p); x < 320; x += 4)
                    wr8(kVgaWindow + y * 80 + x / 4, pattern(x, y));
        }
        recomp_out16(0x3D4, 0x010C);  // start address 0140h = 320: four rows of 80 bytes
        recomp_out16(0x3D4, 0x400D);
        recomp_out16(0x3D4, 0x2813);  // offset 28h: 80 bytes a row
        const Picture p = frame();
        // Only 196 rows are compared because the pattern has 200 and the picture now starts at its
        // fifth.
        for (int y = 0; y < 196; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(p.at(x, y), test_xrgb(pattern(x, y + 4))) << x << "," << y;
        // offset 14h halves the row: each picture row starts 40 bytes after the previous one
        recomp_out16(0x3D4, 0x000C);
        recomp_out16(0x3D4, 0x000D);
        recomp_out16(0x3D4, 0x1413);
        const Picture half = frame();
        // With 40 bytes, or 160 pixels, between row starts, row 2 begins at byte 80, where pattern
        // row 1 was written. Pixel 160 of row 1 is at 40 + 160 / 4 = 80, the same byte.
        EXPECT_EQ(half.at(0, 2), test_xrgb(pattern(0, 1)));
        EXPECT_EQ(half.at(160, 1), test_xrgb(pattern(0, 1)));
    });
}

// Mode 12h: the colour index of a pixel has bit p from plane p, the leftmost pixel of a byte
// in bit 7.
u8 index12(int x, int y) {
    return pattern(x, y) & 15;
}

TEST(ScreenReadout, Mode12CombinesOneBitOfEachPlane) {
    run_guest([] {
        call_int(0x10, 0x0012);
        pc_test::load_test_palette();
        for (u32 p = 0; p < 4; ++p) {
            set_map_mask(1u << p);
            for (int y = 0; y < 480; ++y)
                for (int xb = 0; xb < 80; ++xb) {
                    u8 byte = 0;
                    // Collects bit p of eight neighbouring colour indices: index 6 at i = 1 sets
                    // bit 6 (0x40) in the bytes of planes 1 and 2 and leaves planes 0 and 3 clear
                    // there.
                    for (int i = 0; i < 8; ++i)
                        byte |= static_cast<u8>(((index12(xb * 8 + i, y) >> p) & 1) << (7 - i));
                    wr8(kVgaWindow + y * 80 + xb, byte);
                }
        }
        set_map_mask(0x01);
        EXPECT_TRUE(
            shows(frame(), 640, 480, [](int x, int y) { return test_xrgb(index12(x, y)); }));

        // bit 7 of planes 0 and 2 only: the leftmost pixel is colour 5, its neighbour 0
        for (u32 p = 0; p < 4; ++p) vga_plane(p)[0] = (p == 0 || p == 2) ? 0x80 : 0x00;
        // The planes were changed directly, behind the window. Copying plane 0, the one the map
        // mask selects, keeps the window in step, since the read-out also takes writes still held
        // there.
        std::memcpy(vga_window(), vga_plane(0), kVgaPlaneSize);
        const Picture pic = frame();
        EXPECT_EQ(pic.at(0, 0), test_xrgb(5));
        EXPECT_EQ(pic.at(1, 0), test_xrgb(0));
    });
}

TEST(ScreenReadout, VesaLinearFrameBufferModes) {
    struct Case {
        u32 bx;
        int w, h;
    };
    const Case cases[] = {{0x4100, 640, 400},
                          {0x4101, 640, 480},
                          {0x4103, 800, 600},
                          {0x4105, 1024, 768},
                          {0x417F, 1280, 720}};
    // Supplies the size behind mode 0x417F. The setting outlasts the start of a run, so it is made
    // once before the loop and cleared after it to keep it out of other tests.
    dos32_vesa_custom(1280, 720);
    for (const Case& c : cases) {
        run_guest([&c] {
            EXPECT_EQ(call_int(0x10, 0x4F02, c.bx).eax & 0xFFFF, 0x004Fu);
            pc_test::load_test_palette();
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) wr8(kFrameBufferBase + y * c.w + x, pattern(x, y));
            EXPECT_TRUE(
                shows(frame(), c.w, c.h, [](int x, int y) { return test_xrgb(pattern(x, y)); }))
                << std::hex << c.bx;
        });
    }
    dos32_vesa_custom(0, 0);
}

TEST(ScreenReadout, VesaBankedModeReadsTheCurrentBankFromTheWindow) {
    run_guest([] {
        call_int(0x10, 0x4F02, 0x0101);
        pc_test::load_test_palette();
        const auto linear = [](u32 a) { return pattern(a % 640, a / 640); };
        // The picture's 307,200 bytes need five banks, 0 to 4, the last only partly shown. Bank 4
        // is still selected when the first frame is taken, so its pixels come from the window.
        for (u32 bank = 0; bank * 0x10000 < 640 * 480; ++bank) {
            call_int(0x10, 0x4F05, 0, 0, bank);
            for (u32 i = 0; i < 0x10000; ++i) wr8(kVgaWindow + i, linear(bank * 0x10000 + i));
        }
        const auto want = [](int x, int y) { return test_xrgb(pattern(x, y)); };
        EXPECT_TRUE(shows(frame(), 640, 480, want));

        // after a switch to bank 2, bytes 131,072 to 196,607 come from the window
        call_int(0x10, 0x4F05, 0, 0, 2);
        std::memset(vga_window(), 0xEE, kVgaWindowSize);
        EXPECT_TRUE(shows(frame(), 640, 480, [&](int x, int y) {
            const u32 a = static_cast<u32>(y) * 640 + x;
            return a >= 131072 && a < 196608 ? test_xrgb(0xEE) : test_xrgb(pattern(x, y));
        }));
        const Picture p = frame();
        // The bank edges fall inside rows: 204 * 640 + 512 = 131,072 is the first byte of bank 2,
        // and 307 * 640 + 127 = 196,607 is its last.
        EXPECT_EQ(p.at(511, 204), test_xrgb(pattern(511, 204)));
        EXPECT_EQ(p.at(512, 204), test_xrgb(0xEE));
        EXPECT_EQ(p.at(127, 307), test_xrgb(0xEE));
        EXPECT_EQ(p.at(128, 307), test_xrgb(pattern(128, 307)));
    });
}

TEST(ScreenReadout, TextModesGiveNoPictureButModes14hTo7FhReadLikeBanked) {
    run_guest([] {
        pc_test::load_test_palette();
        Picture text;
        text.px.assign(16, 0x12345678);
        EXPECT_EQ(dos32_frame(text.px.data(), 4, 4, &text.w, &text.h), 0);
        EXPECT_EQ(text.w, -1);
        EXPECT_EQ(text.px[0], 0x12345678u);

        call_int(0x10, 0x0014);
        for (int i = 0; i < 80 * 25; ++i) wr8(kVgaWindow + i, pattern(i % 80, i / 80));
        EXPECT_TRUE(shows(frame(), 80, 25, [](int x, int y) { return test_xrgb(pattern(x, y)); }));
    });
}

// A geometry no mode sets (as a state file could carry) never reads past video memory.
TEST(ScreenReadout, GeometryBeyondVideoMemoryReadsBlack) {
    run_guest([] {
        pc_test::load_test_palette();
        call_int(0x10, 0x4F02, 0x4101);
        std::memset(dos32_mem(kFrameBufferBase), 7, kFrameBufferSize);
        vw = 2048, vh = 2048, vpitch = 4096;
        const Picture lfb = frame();
        ASSERT_EQ(lfb.ok, 1);
        EXPECT_EQ(lfb.at(2047, 1023), test_xrgb(7));  // 1023 * 4096 + 2047 < 4 MiB
        // Row 1024 starts at 1024 * 4096, exactly 4 MiB, so it lies outside. The expected 0 is
        // true black, distinct from palette entry 0, which the test palette makes blue (0x0000FF).
        EXPECT_EQ(lfb.at(0, 1024), 0u);
        EXPECT_EQ(lfb.at(2047, 2047), 0u);

        vesa_lfb = 0;
        vpitch = 0x7FFFFFFF;
        const Picture banked = frame();
        EXPECT_EQ(banked.at(5, 0), test_xrgb(0));
        EXPECT_EQ(banked.at(5, 1), 0u);

        // chained mode 13h taller than its 64 KiB window
        vmode = 0x13, vw = 320, vh = 400, vpitch = 320;
        seq[4] = 0x0E;
        const Picture chained = frame();
        // Row 204 starts at byte 65,280, inside the 65,536-byte window, and shows colour 0; row
        // 205 starts at 65,600, beyond it.
        EXPECT_EQ(chained.at(0, 204), test_xrgb(0));
        EXPECT_EQ(chained.at(0, 205), 0u);
        u8 big[320 * 400];
        u32 pal[256];
        // Matching the current width and height is not enough: 128,000 bytes do not fit in the
        // window, and the call gives 0.
        EXPECT_EQ(dos32_frame_indexed(big, 320, 400, pal), 0);

        vw = -5;
        EXPECT_EQ(frame().w, 0);
    });
}

TEST(ScreenReadout, DumpSummarisesTheAdapter) {
    run_guest([] {
        enter_mode_x();
        // Loads one palette entry: BX is its number, DH the red, CH the green and CL the blue, so
        // entry 3 becomes (3, 1, 2).
        call_int(0x10, 0x1010, 3, 0x0102, 0x0300);
        set_map_mask(0x04);
        wr8(kVgaWindow + 10, 1);
        wr8(kVgaWindow + 11, 1);
        set_map_mask(0x02);  // flushes the two bytes into plane 2
        testing::internal::CaptureStdout();
        dos32_vga_dump();
        // Here seq2 is the last map mask, seq4 the 06h from enter_mode_x, dac 1 matches the single
        // entry loaded, and the 2 under planes matches the two bytes flushed into plane 2.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[vga] mode 13 start 0000 seq2 2 seq4 6 gc5 40 xw 1 dac 1 planes 0 0 2 0\n");
    });
}

}  // namespace
