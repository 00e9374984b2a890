// The renderers on small hand-made streams: runs that go on into the next row, clips, masks,
// the remapping draw and the plain image renderer.
#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "game/graphics/blit_state.h"
#include "game/graphics/renderers.h"

namespace {
using namespace draw_test;

constexpr u32 kDest = kScreen + 320 * 20 + 40;
// Not 0, so that a transparent pixel, which keeps this value, differs from a drawn pixel of colour
// 0.
constexpr u8 kBg = 0xEE;

// The clip, columns and rows pick the part of the source to draw, and dest_width by dest_height is
// the size it is scaled to. The cases fill the struct by position, so the field order matters.
struct Draw {
    std::vector<u8> stream;  // or plain pixels for the image renderer
    int source_width, clip_left, clip_top, columns, rows, dest_width, dest_height;
    int mirror = 0, mask = 0;
};

// Runs one renderer on a cleared 8 x 8 patch and returns the patch.
std::vector<std::vector<u8>> render(const Draw& d, void (*renderer)(u32),
                                    const std::function<void()>& before = {}) {
    std::vector<std::vector<u8>> out;
    EXPECT_EQ(run_drawing([&] {
                  // Set-up such as shade rows writes guest memory, so it has to happen inside the
                  // guest run.
                  if (before) before();
                  const u32 data = alloc(static_cast<u32>(d.stream.size()) + 8);
                  put(data, d.stream);
                  for (int y = 0; y < 8; ++y)
                      for (int x = 0; x < 8; ++x) wr8(kDest + static_cast<u32>(y * 320 + x), kBg);
                  const u32 p = alloc(64);
                  // The renderer receives only the address of this block of 32-bit fields, so
                  // their order must match what it reads. The fourth is the screen's row pitch of
                  // 320.
                  const i32 fields[13] = {static_cast<i32>(data),
                                          static_cast<i32>(kDest),
                                          d.source_width,
                                          320,
                                          d.clip_left,
                                          d.clip_top,
                                          d.columns,
                                          d.rows,
                                          d.dest_width,
                                          d.dest_height,
                                          0,
                                          d.mirror,
                                          d.mask};
                  for (int i = 0; i < 13; ++i)
                      wr32(p + 4 * static_cast<u32>(i), static_cast<u32>(fields[i]));
                  renderer(p);
                  for (int y = 0; y < 8; ++y)
                      out.push_back(get(kDest + static_cast<u32>(y * 320), 8));
              }),
              0);
    return out;
}

constexpr u8 E = kBg;
using Rows = std::vector<std::vector<u8>>;
Rows patch(std::initializer_list<std::vector<u8>> first_rows) {
    // Whatever a case does not list stays background, so each comparison also checks that nothing
    // else in the patch was drawn. At most eight rows of eight values fit.
    Rows r(8, std::vector<u8>(8, E));
    std::size_t i = 0;
    for (const auto& row : first_rows) {
        for (std::size_t x = 0; x < row.size(); ++x) r[i][x] = row[x];
        ++i;
    }
    return r;
}

// rows 0, 0, 7, 9 and 5, 0, 0, 0: the literal run goes on into row 1
const std::vector<u8> kStream = {0x82, 0x03, 7, 9, 5, 0x83};

TEST(SpriteRenderer, StreamCases) {
    // A byte with the top bit set skips as many pixels as its low seven bits say; otherwise it
    // counts the literal pixels that follow. kStream skips 2, draws 7, 9, 5 and skips 3: eight
    // pixels, cut into rows of four. Shrinking ten columns into four samples column k * 10 / 4
    // rounded down, so columns 0, 2, 5 and 7 show 1, 3, 6 and 8. A literal that masks to 0, as
    // 0x30 & 15 does, is still drawn.
    struct Case {
        const char* name;
        Draw draw;
        Rows expect;
    } cases[] = {
        {"own size", {kStream, 4, 0, 0, 4, 2, 4, 2}, patch({{E, E, 7, 9}, {5, E, E, E}})},
        {"mirrored", {kStream, 4, 0, 0, 4, 2, 4, 2, 1}, patch({{9, 7, E, E}, {E, E, E, 5}})},
        {"right half", {kStream, 4, 2, 0, 2, 2, 2, 2}, patch({{7, 9}, {E, E}})},
        {"rows doubled",
         {kStream, 4, 0, 0, 4, 2, 4, 4},
         patch({{E, E, 7, 9}, {E, E, 7, 9}, {5, E, E, E}, {5, E, E, E}})},
        {"columns doubled",
         {kStream, 4, 0, 0, 4, 2, 8, 2},
         patch({{E, E, E, E, 7, 7, 9, 9}, {5, 5, E, E, E, E, E, E}})},
        {"ten into four",
         {{10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0, 0, 10, 1, 4, 1},
         patch({{1, 3, 6, 8}})},
        {"ten into four, first transparent",
         {{0x81, 9, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0, 0, 10, 1, 4, 1},
         patch({{E, 3, 6, 8}})},
        {"masked", {{2, 0x37, 0x30}, 2, 0, 0, 2, 1, 2, 1, 0, 15}, patch({{7, 0}})},
        {"last row left out by shrinking",
         {{0x84, 4, 1, 2, 3, 4, 4, 5, 6, 7, 8}, 4, 0, 0, 4, 3, 4, 2},
         patch({{E, E, E, E}, {1, 2, 3, 4}})},
        {"rows 0 and 2 of four",
         {{4, 1, 2, 3, 4, 4, 5, 6, 7, 8, 4, 9, 9, 9, 9, 4, 3, 3, 3, 3}, 4, 0, 0, 4, 4, 4, 2},
         patch({{1, 2, 3, 4}, {9, 9, 9, 9}})},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.draw, gfx::sprite_render), c.expect) << c.name;
}

TEST(SpriteRenderer, MirroredShrinkSpanShowsItsSampledColumn) {
    // ten columns into four, mirrored: destination column k shows map[3 - k] = 7, 5, 2, 0
    const Draw d{{10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0, 0, 10, 1, 4, 1, 1};
    EXPECT_EQ(render(d, gfx::sprite_render), patch({{8, 6, 3, 1}}));
    // a span of columns 1..3 alone holds only the sampled column 2
    const Draw span{{0x81, 3, 2, 3, 4, 0x86}, 10, 0, 0, 10, 1, 4, 1, 1};
    EXPECT_EQ(render(span, gfx::sprite_render), patch({{E, E, 3, E}}));
}

TEST(SpriteRenderer, RemapPicksAShadeRowPerOpaquePixel) {
    // destination byte E remapped through row 47 (value 50 is capped) and row 12
    auto rows = [] {
        // The two rows use different XOR values, so the result shows which one was taken: 0xEE
        // becomes 0xA9 through row 47 and 0xFC through row 12.
        shade_row_set(47, [](u8 v) { return static_cast<u8>(v ^ 0x47); });
        shade_row_set(12, [](u8 v) { return static_cast<u8>(v ^ 0x12); });
    };
    // The mirror field is 1, yet the expected row is in source order: this draw takes no notice of
    // it.
    const Draw d{{0x81, 2, 50, 12}, 3, 0, 0, 3, 1, 3, 1, 1};
    EXPECT_EQ(render(d, gfx::sprite_render_remap, rows), patch({{E, E ^ 0x47, E ^ 0x12}}));
    // Doubled both ways. A second XOR would bring back 0xEE, so the result also shows that no
    // pixel was remapped twice.
    const Draw tall{{0x81, 2, 50, 12}, 3, 0, 0, 3, 1, 6, 2};
    EXPECT_EQ(render(tall, gfx::sprite_render_remap, rows),
              patch({{E, E, E ^ 0x47, E ^ 0x47, E ^ 0x12, E ^ 0x12},
                     {E, E, E ^ 0x47, E ^ 0x47, E ^ 0x12, E ^ 0x12}}));
}

TEST(ImageRenderer, EveryPixelDrawnMagnifiedAndClipped) {
    // The bytes are plain pixels without run counts, and 0 is drawn like the other colours.
    const Draw grow{{1, 0, 3, 4, 5, 6}, 3, 0, 0, 3, 2, 6, 4};
    EXPECT_EQ(
        render(grow, gfx::image_render),
        patch({{1, 1, 0, 0, 3, 3}, {1, 1, 0, 0, 3, 3}, {4, 4, 5, 5, 6, 6}, {4, 4, 5, 5, 6, 6}}));
    // clipped at top and left into a taller destination: starts at source row 1, column 1
    const Draw clipped{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 1, 1, 2, 2, 2, 4};
    EXPECT_EQ(render(clipped, gfx::image_render), patch({{5, 6}, {5, 6}, {8, 9}, {8, 9}}));
    const Draw mirrored{{1, 2, 3, 4, 5, 6}, 3, 0, 0, 3, 2, 3, 2, 1};
    EXPECT_EQ(render(mirrored, gfx::image_render), patch({{3, 2, 1}, {6, 5, 4}}));
}

}  // namespace
