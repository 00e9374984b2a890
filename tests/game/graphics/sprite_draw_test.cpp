// Sprite drawing through the entry points and the scaled renderers, checked against a direct
// per-pixel scaler.
#include "game/graphics/sprite_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drawing_fixture.h"
#include "game/graphics/blit_state.h"
#include "game/graphics/renderers.h"

namespace {
using namespace draw_test;

// The box state of one draw.
struct Box {
    // The cuts are counted in box pixels, after scaling. Cutting 5 from the left of a 32 wide
    // picture in a 64 wide box skips 5 * 32 / 64 = 2 source columns.
    int src_w, src_h, box_w, box_h;
    int cut_left = 0, cut_right = 0, cut_top = 0, cut_bottom = 0;
};

// A mask of 0 keeps all the bits of a pixel, and mirroring has no effect when the shade is
// negative.
struct Look {
    int mirror = 0;
    int mask = 0;
    int shade = 0;  // a row of the shade table; negative: remap the destination
};

// A box side of 0 gives 0 instead of a division by zero, and the scaler then finds nothing to
// draw.
int q(int a, int b) {
    return b == 0 ? 0 : a / b;
}

// Direct scaler: each visible destination pixel picks its source pixel by proportion.
std::vector<u8> reference(std::vector<u8> screen, const Picture& p, const Box& b, const Look& look,
                          int dest_x, int dest_y, const std::vector<std::vector<u8>>& rows) {
    const int left = b.cut_left, top = b.cut_top;
    const int right = b.box_w - b.cut_right, bottom = b.box_h - b.cut_bottom;
    // Each source edge is rounded down by itself, and the visible part is then scaled anew. In the
    // case clipped on the left, source columns 2 to 31 are spread over 59 screen columns, so the
    // ratio is 30 to 59 and not 32 to 64.
    const int sl = q(left * b.src_w, b.box_w), sr = q(right * b.src_w, b.box_w);
    const int st = q(top * b.src_h, b.box_h), sb = q(bottom * b.src_h, b.box_h);
    const int cols = sr - sl, nrows = sb - st, dw = right - left, dh = bottom - top;
    if (cols <= 0 || nrows <= 0 || dw <= 0 || dh <= 0) return screen;
    const int mask = (look.mask & 0xFF) == 0 ? 255 : look.mask & 0xFF;
    for (int y = 0; y < dh; ++y) {
        const int sy = st + y * nrows / dh;
        for (int x = 0; x < dw; ++x) {
            int c = x * cols / dw;
            // Magnified, the chosen source column is flipped; otherwise the screen position is
            // flipped before scaling. The rounding differs: with 64 columns shrunk to 27, the
            // first pixel takes column 26 * 64 / 27 = 61, where flipping the source column would
            // give 63.
            if (look.mirror && look.shade >= 0)
                c = dw > cols ? cols - 1 - c : (dw - 1 - x) * cols / dw;
            const u8 v = p.at(sl + c, sy);
            // Transparency is decided before masking. A pixel of 16 under mask 15 becomes 0 and is
            // still drawn, through entry 0 of the row.
            if (v == 0) continue;
            // The captured buffer begins eight rows above the screen, so the position (11, 9) is
            // at (8 + 9) * 320 + 11 = 5451.
            const std::size_t at =
                static_cast<std::size_t>(8 * 320 + (dest_y + y) * 320 + dest_x + x);
            const u8 m = static_cast<u8>(v & mask);
            // With a shade of 0 or more, the pixel is the entry looked up in that row. With a
            // negative shade the pixel chooses the row, at most 47, and the colour already on the
            // screen is the entry.
            if (look.shade >= 0)
                screen[at] = rows[static_cast<std::size_t>(look.shade)][m];
            else
                screen[at] = rows[static_cast<std::size_t>(std::min<int>(m, 47))][screen[at]];
        }
    }
    return screen;
}

struct Case {
    const char* name;
    int pic_w, pic_h;
    Box box;
    Look look;
};

// A box gives the source size, the box size and then the cuts left, right, top and bottom; those
// not listed stay 0. A look gives mirror, mask and shade.
const Case kCases[] = {
    {"one to one", 40, 30, {40, 30, 40, 30}, {}},
    {"magnified", 16, 12, {16, 12, 100, 70}, {}},
    {"magnified by an exact seven", 10, 10, {10, 10, 70, 70}, {}},
    {"magnified rows only", 40, 10, {40, 10, 40, 31}, {}},
    {"shrunk", 64, 64, {64, 64, 27, 19}, {}},
    {"shrunk wide source", 200, 20, {200, 20, 90, 20}, {}},
    {"mirrored one to one", 40, 30, {40, 30, 40, 30}, {1, 0, 0}},
    {"mirrored magnified", 16, 12, {16, 12, 100, 70}, {1, 0, 0}},
    {"mirrored shrunk", 64, 64, {64, 64, 27, 19}, {1, 0, 0}},
    {"shaded and masked", 30, 20, {30, 20, 45, 20}, {0, 15, 3}},
    {"shaded one to one", 30, 20, {30, 20, 30, 20}, {0, 0, 5}},
    {"remapped", 30, 20, {30, 20, 45, 33}, {0, 0, -1}},
    {"remapped shrunk, mirror ignored", 30, 20, {30, 20, 20, 13}, {1, 0, -999}},
    {"clipped left", 32, 32, {32, 32, 64, 64, 5}, {}},
    {"clipped right", 32, 32, {32, 32, 64, 64, 0, 9}, {}},
    {"clipped top", 32, 32, {32, 32, 64, 64, 0, 0, 7}, {}},
    {"clipped bottom", 32, 32, {32, 32, 64, 64, 0, 0, 0, 11}, {}},
    {"clipped on every side, shrunk", 64, 64, {64, 64, 32, 32, 5, 3, 4, 6}, {}},
    {"clipped on every side, mirrored", 40, 40, {40, 40, 80, 80, 13, 2, 9, 17}, {1, 0, 0}},
    {"wide run-length rows", 300, 4, {300, 4, 256, 8}, {}},
};

TEST(SpriteDraw, MatchesADirectScaler) {
    for (const Case& c : kCases) {
        const Picture pic = pattern_picture(c.pic_w, c.pic_h, 7, 30);
        std::vector<u8> before, after;
        std::vector<std::vector<u8>> rows(88, std::vector<u8>(256));
        // Row 0 maps each colour to itself. Multiplying by the odd number 7 keeps the 256 results
        // of any other row distinct, so a wrong entry cannot produce the right colour by chance.
        for (int r = 0; r < 88; ++r)
            for (int v = 0; v < 256; ++v)
                rows[r][v] = static_cast<u8>(r == 0 ? v : (v * 7 + r * 13) & 0xFF);
        const int dx = 11, dy = 9;
        ASSERT_EQ(run_drawing([&] {
                      // Row 0 is not written, so the cases with shade 0 depend on the fixture's
                      // table already holding the identity there.
                      for (int r = 1; r < 88; ++r)
                          shade_row_set(r, [&](u8 v) { return rows[r][v]; });
                      const u32 sprite = make_sprite(pic);
                      before = screen_fill();
                      // The draw call itself receives only the sprite, the position and the look.
                      // The sizes and cuts reach it through the state set by these calls, which
                      // must therefore come first.
                      gfx::scale_set_width(0, static_cast<i16>(c.box.box_w),
                                           static_cast<i16>(c.box.src_w), 0);
                      gfx::scale_set_height(0, static_cast<i16>(c.box.box_h),
                                            static_cast<i16>(c.box.src_h), 0);
                      gfx::scale_set_clip_left(c.box.cut_left);
                      gfx::scale_set_clip_right(c.box.cut_right);
                      gfx::scale_set_clip_top(c.box.cut_top);
                      gfx::scale_set_clip_bottom(c.box.cut_bottom);
                      gfx::sprite_draw_scaled(sprite, kScreen + dy * 320 + dx, c.look.shade,
                                              c.look.mask, c.look.mirror);
                      after = screen_read();
                  }),
                  0)
            << c.name;
        // The scaler starts from the screen as it was before the draw, so a stray pixel outside
        // the picture counts as a difference as well.
        const std::vector<u8> expected = reference(before, pic, c.box, c.look, dx, dy, rows);
        int wrong = 0, first = -1;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (expected[i] != after[i]) {
                if (first < 0) first = static_cast<int>(i);
                ++wrong;
            }
        // Without this check, a case in which both the draw and the scaler did nothing would pass.
        EXPECT_NE(after, before) << c.name << " drew nothing";
        EXPECT_EQ(wrong, 0) << c.name << ": first difference at row " << first / 320 - 8
                            << " column " << first % 320;
    }
}

}  // namespace
