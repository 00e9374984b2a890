// The game palette's loaders and uploads: palette files read from the patch folder, the colour
// ranges of the creature slots and the sub-palette, the shade rows rebuilt from the new colours,
// and the DAC written through the gamma table.
#include "game/graphics/palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/crt/streams.h"
#include "game/crt/strings.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/shade_table.h"
#include "game/system/group_files.h"
#include "game/views/gamma.h"
#include "runtime/cpu_state.h"
#include "runtime/vga.h"
#include "support/guest_fixture.h"

namespace {
using gfx::kGamePalette;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Colour n of a test file: a pattern of its own per seed.
Rgb file_colour(int seed, int n) {
    // Modulo 64 keeps each component in 0..63, the index range of one gamma table. With seed 1,
    // colour 64 is (193, 322, 452) mod 64, that is {1, 2, 4}.
    return {(n * 3 + seed) % 64, (n * 5 + 2 * seed) % 64, (n * 7 + 3 * seed + 1) % 64};
}
// A full file is two leading bytes and 256 colours of three bytes, 2 + 768 = 770; a smaller size
// cuts the same data short.
std::vector<u8> pal_file(int seed, std::size_t size = 770) {
    std::vector<u8> f(size, 0);
    f[0] = 0xEE, f[1] = 0xEE;  // never read
    for (int n = 0; n < 256; ++n) {
        const Rgb c = file_colour(seed, n);
        // The bound is checked for each byte, so a file can end inside a colour. At 100 bytes
        // colour 32 keeps its red at offset 98 and its green at 99, while its blue would be at
        // 100.
        for (int k = 0; k < 3; ++k)
            if (2 + 3u * n + k < size) f[2 + 3 * n + k] = static_cast<u8>(k == 0 ? c.r : k == 1 ? c.g : c.b);
    }
    return f;
}

// Reads the palette kept in guest memory, while dac_at reads what was uploaded. The tests check
// the two apart because an upload goes through gamma.
Rgb palette(int n) {
    const u32 at = kGamePalette + 3 * static_cast<u32>(n);
    return {rd8(at), rd8(at + 1), rd8(at + 2)};
}
void palette_fill(Rgb c) {
    for (int n = 0; n < 256; ++n) {
        wr8(kGamePalette + 3 * n, static_cast<u8>(c.r));
        wr8(kGamePalette + 3 * n + 1, static_cast<u8>(c.g));
        wr8(kGamePalette + 3 * n + 2, static_cast<u8>(c.b));
    }
}
// Gamma level 2 maps v to (v + 5) mod 64; the other levels leave components alone.
int gamma2(int v) {
    // Wraps instead of clamping: 9 gives 14 and 60 gives 1. Distinct inputs stay distinct, so a
    // wrong component cannot pass as the right one after correction.
    return (v + 5) % 64;
}
// Only table 2 differs from the identity, so an upload through another level would show up as
// unshifted components.
void gamma_tables_set() {
    for (u32 t = 0; t < 10; ++t)
        for (u32 v = 0; v < 64; ++v)
            wr8(views::kGammaTables + 64 * t + v, static_cast<u8>(t == 2 ? gamma2(static_cast<int>(v)) : v));
    views::gamma_level = 2;
}
Rgb dac_at(int n) {
    return {dac[n][0], dac[n][1], dac[n][2]};
}
// Black is exempt only as a whole colour: {0, 0, 0} stays as it is, but {30, 0, 0} becomes {35, 5,
// 5}.
Rgb corrected(Rgb c) {
    if (c.r == 0 && c.g == 0 && c.b == 0) return c;
    return {gamma2(c.r), gamma2(c.g), gamma2(c.b)};
}

// The static address moves on by 32 bytes per call and is never reset, so earlier names stay
// intact. A name has to fit its 32 bytes together with its terminator.
u32 name_at(const std::string& s) {
    static u32 next = 0x00E4C000;
    const u32 at = next;
    next += 32;
    crt::from_host(crt::gstr(at), s);
    return at;
}

// Each file is written with its own seed, so a colour found in the palette tells which file it
// came from.
struct PaletteFiles : testing::Test {
    guest_test::TempDir dir;
    void SetUp() override {
        namespace fs = std::filesystem;
        // The folder must exist before put runs, since an output stream creates a file but not its
        // directories.
        fs::create_directories(fs::path(dir.path()) / "PATCH");
        put("DUNGEO02.PAL", pal_file(1));
        put("SLIME.PAL", pal_file(2));
        put("SKULL.PAL", pal_file(3));
        put("WSKULL.PAL", pal_file(4));
        put("ELF.PAL", pal_file(5));
        put("FOUNT.PAL", pal_file(6));
        put("OTHER.PAL", pal_file(7));
        put("SHORT.PAL", pal_file(8, 100));
    }
    void put(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream(std::filesystem::path(dir.path()) / "PATCH" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int run(const std::function<void()>& body) {
        Dos32Config c = guest_test::default_config();
        c.game_root = dir.path().c_str();
        return guest_test::run_guest(
            [&] {
                crt::streams_init();
                // The patch path is stored before patch_list_load, so that the list is made from
                // this test's folder.
                crt::from_host(crt::gstr(sys::kPatchPath), "PATCH\\");
                sys::patch_list_load();
                gfx::colour_distance_squares_init();
                gfx::shade_table_init();
                gamma_tables_set();
                // 0xFFFF is -1 as a 16-bit kind and matches no kind used here, so the first apply
                // in a slot has to load its colours. The sub-palette id below is set for the same
                // reason.
                for (u32 s = 0; s < 3; ++s) wr16(gfx::creature_slot_kind(s), 0xFFFF);
                wr16(gfx::kSubPaletteId, 0xFFFF);
                wr16(gfx::kCurrentMaze, 0);
                body();
            },
            c);
    }
};

// Squared distance over the stored colours, not the corrected ones in the DAC. From {9, 9, 9} to
// {9, 7, 10} it is 0 + 4 + 1 = 5.
int dist(int y, Rgb t) {
    const Rgb c = palette(y);
    return (c.r - t.r) * (c.r - t.r) + (c.g - t.g) * (c.g - t.g) + (c.b - t.b) * (c.b - t.b);
}

TEST_F(PaletteFiles, TheDungeonPaletteFillsTheUpperColoursItsShadeRowsAndTheDac) {
    ASSERT_EQ(run([] {
                  palette_fill({9, 9, 9});
                  gfx::palette_load_upper(name_at("dungeo02.pal"));
                  for (int n = 0; n < 64; ++n) EXPECT_EQ(palette(n), (Rgb{9, 9, 9})) << n;
                  for (int n = 64; n < 256; ++n) {
                      EXPECT_EQ(palette(n), file_colour(1, n)) << n;
                      EXPECT_EQ(dac_at(n), corrected(file_colour(1, n))) << n;
                  }
                  // each darkening row takes a colour of 64..254 (never 126 or 127) as near to
                  // the darkened colour as any, within the search's tolerance of 3
                  const u32 t = rd32(gfx::kShadeTablePtr);
                  for (int r = 1; r < 40; r += 7)
                      for (int c = 64; c <= 125; ++c) {
                          const Rgb p = palette(c);
                          // Row r keeps (40 - r) / 40 of each component, rounded down: in row 8 a
                          // component of 63 has the target 63 * 32 / 40 = 50.
                          const Rgb target{p.r * (40 - r) / 40, p.g * (40 - r) / 40, p.b * (40 - r) / 40};
                          int best = 1 << 30;
                          for (int y = 64; y <= 254; ++y)
                              if (y != 126 && y != 127) best = std::min(best, dist(y, target));
                          const int y = rd8(t + 256 * r + c);
                          EXPECT_TRUE(y >= 64 && y <= 254 && y != 126 && y != 127) << r << " " << c;
                          // A search that accepts a colour within 3 need not find the nearest one.
                          // With best 0 a distance of 3 still passes; with best 5 only 5 does.
                          EXPECT_LE(dist(y, target), std::max(best, 3)) << r << " " << c;
                      }
              }),
              0);
}

TEST_F(PaletteFiles, CreatureSlotsOwnTheirRangesAndReloadOnlyForAnotherKind) {
    ASSERT_EQ(run([] {
                  palette_fill({9, 9, 9});
                  gfx::creature_palette_apply(1);  // SLIME, slot 2: colours 32..63
                  gfx::creature_palette_apply(3);  // SKULL, slot 1: colours 1..31
                  EXPECT_EQ(palette(0), (Rgb{9, 9, 9}));
                  for (int n = 1; n <= 31; ++n) EXPECT_EQ(palette(n), file_colour(3, n)) << n;
                  for (int n = 32; n <= 63; ++n) EXPECT_EQ(palette(n), file_colour(2, n)) << n;
                  for (int n = 64; n < 256; ++n) EXPECT_EQ(palette(n), (Rgb{9, 9, 9})) << n;
                  for (int n = 1; n <= 63; ++n) EXPECT_EQ(dac_at(n), corrected(palette(n))) << n;
                  EXPECT_EQ(static_cast<i16>(rd16(gfx::creature_slot_kind(1))), 3);
                  // the slot holds the kind: no file is read, yet the colours go back and up
                  wr16(gfx::kCurrentMaze, 3);
                  // Damages colour 5 in memory and in the DAC. Its red should be 3 * 5 + 3 = 18,
                  // so the zero is visible, and with maze 3 set a fresh read would bring WSKULL's
                  // 19 instead.
                  wr8(kGamePalette + 3 * 5, 0);
                  dac[5][0] = 0;
                  gfx::creature_palette_apply(3);
                  EXPECT_EQ(palette(5), file_colour(3, 5));
                  EXPECT_EQ(dac_at(5), corrected(file_colour(3, 5)));
                  // a kind without a palette changes nothing
                  gfx::creature_palette_apply(32);
                  EXPECT_EQ(palette(5), file_colour(3, 5));
              }),
              0);
}

TEST_F(PaletteFiles, TheWPrefixOnMazeThreeSparesCompanionsAndThePlainSwitch) {
    struct Case {
        i16 maze, plain, kind;
        int seed;  // the file the colours come from
    };
    // Kind 3 takes WSKULL (seed 4) only on maze 3 with the plain switch at 0; changing either
    // gives SKULL (seed 3). Kind 17 takes ELF (seed 5) on maze 3 without a prefix.
    const Case cases[] = {{3, 0, 3, 4}, {3, 1, 3, 3}, {2, 0, 3, 3}, {3, 0, 17, 5}};
    for (const Case& k : cases) {
        // A new run per case sets the slots back to 0xFFFF, so kind 3 is loaded anew and not kept
        // from the case before.
        ASSERT_EQ(run([&] {
                      wr16(gfx::kCurrentMaze, static_cast<u16>(k.maze));
                      wr16(0x69C712, static_cast<u16>(k.plain));
                      gfx::creature_palette_apply(k.kind);
                      EXPECT_EQ(palette(10), file_colour(k.seed, 10)) << k.maze << k.plain << k.kind;
                  }),
                  0);
    }
}

TEST_F(PaletteFiles, SubPaletteReadsOncePerIdAndAShortFileFillsWhatItHolds) {
    ASSERT_EQ(run([] {
                  palette_fill({9, 9, 9});
                  gfx::subpalette_load(15, name_at("fount.pal"));
                  gfx::subpalette_load(15, name_at("other.pal"));  // same id: not read
                  gfx::subpalette_apply();
                  EXPECT_EQ(palette(0), (Rgb{9, 9, 9}));
                  for (int n = 1; n <= 63; ++n) {
                      EXPECT_EQ(palette(n), file_colour(6, n)) << n;
                      EXPECT_EQ(dac_at(n), corrected(file_colour(6, n))) << n;
                  }
                  EXPECT_EQ(palette(64), (Rgb{9, 9, 9}));
                  // 100 bytes: colours 0..31 and the red of colour 32 from the file
                  gfx::subpalette_load(16, name_at("short.pal"));
                  gfx::subpalette_apply();
                  EXPECT_EQ(palette(31), file_colour(8, 31));
                  EXPECT_EQ(palette(32).r, file_colour(8, 32).r);
                  // Blue of colour 32 would be at offset 100, past the end, so it stays at seed
                  // 6's 51; a full file would have given 57.
                  EXPECT_EQ(palette(32).b, file_colour(6, 32).b);
                  EXPECT_EQ(palette(63), file_colour(6, 63));
              }),
              0);
}

TEST_F(PaletteFiles, AFillLeavesThePaletteAndBlackStaysBlack) {
    ASSERT_EQ(run([] {
                  palette_fill({0, 0, 0});
                  wr8(kGamePalette + 3 * 7, 30);
                  gfx::palette_fill_colour({0, 0, 0, 0});
                  for (int n = 0; n < 256; ++n) EXPECT_EQ(dac_at(n), (Rgb{0, 0, 0})) << n;
                  // Red is 0 here but still reaches the DAC as 5, because the colour as a whole is
                  // not black.
                  gfx::palette_fill_colour({0, 20, 40, 0});
                  for (int n = 0; n < 256; ++n) EXPECT_EQ(dac_at(n), (Rgb{5, 25, 45})) << n;
                  EXPECT_EQ(palette(7), (Rgb{30, 0, 0}));
                  // Uploads the stored palette over the fill, which had left it alone: colour 7
                  // goes through gamma, and the black colours replace {5, 25, 45} uncorrected.
                  gfx::palette_set_all(kGamePalette);
                  EXPECT_EQ(dac_at(7), (Rgb{35, 5, 5}));
                  EXPECT_EQ(dac_at(8), (Rgb{0, 0, 0}));
              }),
              0);
}

}  // namespace
