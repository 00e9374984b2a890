// The scaled blit set-up: scaling maps, start tables, vertical repeat, program choice, and the
// state a draw leaves behind.
#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "game/graphics/blit_state.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/renderers.h"

namespace {
using namespace draw_test;

// Copies n consecutive 32-bit guest entries into a host vector, so that a table can still be
// compared after the guest run has ended.
std::vector<i32> table(u32 at, int n) {
    std::vector<i32> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<i32>(rd32(at + 4 * static_cast<u32>(i))));
    return out;
}

// Builds the parameter block of one draw in guest memory, so it has to be called inside a
// run_drawing body. Fields not set here stay zero. That includes the two addresses at offsets 0
// and 4, which the render tests write themselves before drawing.
u32 params_block(int columns, int rows, int dest_width, int dest_height, int mirror = 0,
                 int mask = 0) {
    const u32 p = alloc(64);
    gfx::SpriteDrawParams* b = mb::guest::GuestPtr<gfx::SpriteDrawParams>(p).operator->();
    *b = {};
    b->source_width = columns;
    b->dest_pitch = 320;
    b->columns = columns;
    b->rows = rows;
    b->dest_width = dest_width;
    b->dest_height = dest_height;
    b->mirror = mirror;
    b->colour_mask = mask;
    return p;
}

TEST(ScaleMap, FixedPointMapsAndTheirClosingEntry) {
    // The map has n + 1 entries, and entry i is i * m / n rounded down. For 4 and 10 the exact
    // values 0, 2.5, 5, 7.5, 10 become 0, 2, 5, 7, 10. The closing entry equals m.
    struct Case {
        int n, m;
        std::vector<i32> map;
    } cases[] = {
        {4, 10, {0, 2, 5, 7, 10}},
        {7, 3, {0, 0, 0, 1, 1, 2, 2, 3}},
        {3, 7, {0, 2, 4, 7}},
        {5, 5, {0, 1, 2, 3, 4, 5}},
    };
    std::vector<std::vector<i32>> got;
    ASSERT_EQ(run_drawing([&] {
                  // One buffer serves all cases, so each map is copied out before the next build
                  // overwrites it.
                  const u32 t = alloc(4 * 400);
                  for (const Case& c : cases) {
                      gfx::scale_map_build(t, c.n, c.m);
                      got.push_back(table(t, c.n + 1));
                  }
              }),
              0);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].map) << i;
}

TEST(ScaleMap, WideDrawsNeverSampleTheClosingColumn) {
    // one column into 257: the fixed-point step lands the last entries on column 1, outside
    std::vector<i32> map, start;
    ASSERT_EQ(run_drawing([&] {
                  gfx::spriter_mem_alloc();
                  // Preparation takes the sizes from the block and the table build works from the
                  // state it leaves, so the two calls keep this order. The tables are copied out
                  // before the work memory is released.
                  gfx::blit_prepare(params_block(1, 1, 257, 1));
                  gfx::blit_tables_build();
                  const gfx::BlitState* s = gfx::blit_state();
                  map = table(s->column_map, 258);
                  start = table(s->column_start, 2);
                  gfx::spriter_mem_free();
              }),
              0);
    // Entries 0 to 256 are the ones a draw samples, and all must name the only source column, 0.
    // Entry 257 merely closes the map.
    for (int i = 0; i < 257; ++i) ASSERT_EQ(map[i], 0) << i;
    EXPECT_EQ(map[257], 1);
    EXPECT_EQ(start, (std::vector<i32>{0, 257}));
}

TEST(BlitTables, ColumnStartTablesOfMagnifyingAndShrinking) {
    // start[c] is the first destination column whose map entry is at least c, and start[c + 1] -
    // start[c] is the width source column c gets. For 3 into 7 the starts 0, 3, 5, 7 give widths
    // 3, 2, 2. For 10 into 4, column 1 starts and ends at 1, so it has width 0 and is dropped.
    struct Case {
        int columns, dest_width;
        std::vector<i32> map, start;
        int mode;
    } cases[] = {
        {10, 4, {0, 2, 5, 7, 10}, {0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4}, 2},
        {3, 7, {0, 0, 0, 1, 1, 2, 2, 3}, {0, 3, 5, 7}, 0},
        {7, 3, {0, 2, 4, 7}, {0, 1, 1, 2, 2, 3, 3, 3}, 2},
    };
    for (const Case& c : cases) {
        std::vector<i32> map, start;
        // No case expects -1, so a run that stops before reading the mode fails the check.
        int mode = -1;
        ASSERT_EQ(run_drawing([&] {
                      gfx::spriter_mem_alloc();
                      gfx::blit_prepare(params_block(c.columns, 1, c.dest_width, 1));
                      gfx::blit_tables_build();
                      const gfx::BlitState* s = gfx::blit_state();
                      map = table(s->column_map, c.dest_width + 1);
                      start = table(s->column_start, c.columns + 1);
                      mode = s->mode;
                      gfx::spriter_mem_free();
                  }),
                  0);
        EXPECT_EQ(map, c.map) << c.columns << " into " << c.dest_width;
        EXPECT_EQ(start, c.start) << c.columns << " into " << c.dest_width;
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(BlitPrepare, VerticalRepeatAndTheOneRowProgram) {
    // repeat is the whole number of destination rows each source row gets, and second tells that
    // some rows need one more. 10 into 31 gives 3 with a remainder, so the first row spans 0 to 4
    // and the others three rows each. A single row is split differently: 1 into 8 gives 7 and one
    // more, not 8. Shrinking keeps the repeat at 1.
    struct Case {
        int rows, dest_height, repeat, second;
        std::vector<i32> row_start;  // empty: not checked
    } cases[] = {
        {3, 7, 2, 1, {0, 3, 5, 7}}, {3, 9, 3, 0, {}},
        {1, 8, 7, 1, {}},           {10, 70, 7, 0, {}},
        {10, 71, 7, 1, {}},         {10, 31, 3, 1, {0, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31}},
        {5, 5, 1, 0, {}},           {9, 4, 1, 0, {}},
    };
    for (const Case& c : cases) {
        int repeat = 0, second = -1;
        std::vector<i32> start;
        ASSERT_EQ(run_drawing([&] {
                      gfx::spriter_mem_alloc();
                      // a shrunk width keeps the draw off the one-to-one program
                      gfx::blit_prepare(params_block(8, c.rows, 4, c.dest_height));
                      gfx::blit_tables_build();
                      const gfx::BlitState* s = gfx::blit_state();
                      repeat = s->repeat_rows;
                      second = s->has_second_program;
                      // Row starts are read just for the cases that list them, and the comparison
                      // below uses the same condition.
                      if (!c.row_start.empty()) start = table(s->row_start, c.rows + 1);
                      gfx::spriter_mem_free();
                  }),
                  0);
        EXPECT_EQ(repeat, c.repeat) << c.rows << " into " << c.dest_height;
        EXPECT_EQ(second, c.second) << c.rows << " into " << c.dest_height;
        if (!c.row_start.empty()) {
            EXPECT_EQ(start, c.row_start) << c.rows << " into " << c.dest_height;
        }
    }
}

TEST(BlitPrepare, MaskShadeRowAndTheOneToOneChoice) {
    // In mode, 1 stands for mirrored and 2 for shrunk, so a mirrored draw of 100 into 50 gives 3.
    // Equal widths alone do not select the one-to-one program: mirroring rules it out, and so does
    // mask 0x10F. Masks 0 and 255 leave it in place and add no mask step.
    struct Case {
        int columns, dest_width, mirror, mask;
        int one_to_one, mask_length, mode;
    } cases[] = {
        {100, 100, 0, 0, 1, 0, 0}, {100, 100, 0, 255, 1, 0, 0}, {100, 100, 0, 0x10F, 0, 3, 0},
        {100, 100, 1, 0, 0, 0, 1}, {100, 50, 1, 0, 0, 0, 3},    {50, 100, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        gfx::BlitState s{};
        u8 mask_constant = 0;
        ASSERT_EQ(
            run_drawing([&] {
                gfx::blit_prepare(params_block(c.columns, 4, c.dest_width, 4, c.mirror, c.mask));
                // The state is copied by value because the checks below run after the guest run
                // has ended.
                s = *gfx::blit_state();
                mask_constant = rd8(gfx::kMaskTemplate + 2);
                EXPECT_EQ(s.shade_row, shade_table());  // 0 means the first row
            }),
            0);
        EXPECT_EQ(s.one_to_one, c.one_to_one) << c.columns << "/" << c.dest_width;
        EXPECT_EQ(s.mask_step_length, c.mask_length);
        EXPECT_EQ(s.mode, c.mode);
        if (c.mask_length) {
            // Just the low byte of the mask reaches the template: 0x10F leaves 0x0F. Without a
            // mask step the template byte is not checked.
            EXPECT_EQ(mask_constant, c.mask & 0xFF);
        }
    }
}

// The commonest draw reuses the one-to-one program: its end mark goes in for the draw and out
// after it, and a draw that took the work memory gives it back.
TEST(SpriteRender, OneToOneProgramIsWholeAgainAndWorkMemoryFreed) {
    std::vector<u8> before, after;
    // Each flag starts at the opposite of its expected value, so a run that ends early cannot pass
    // the checks after it.
    u32 held_before = 1, held_after = 1, held_inside = 0;
    std::vector<u8> screen_row;
    ASSERT_EQ(run_drawing([&] {
                  const gfx::BlitState* s = gfx::blit_state();
                  before = get(s->identity_program, 5442);
                  // The picture has no transparent pixels, so the screen row must match it
                  // exactly, with no background showing through.
                  Picture p = pattern_picture(100, 3, 3, 0);
                  const u32 sprite = make_sprite(p);
                  const u32 block = params_block(100, 3, 100, 3);
                  // make_sprite puts the run-length stream 20 bytes into the record, and the block
                  // needs the address of the stream, not of the record.
                  wr32(block, sprite + 20);
                  wr32(block + 4, kScreen);
                  held_before = gfx::spriter_mem();
                  gfx::sprite_render(block);
                  held_after = gfx::spriter_mem();
                  after = get(s->identity_program, 5442);
                  screen_row = get(kScreen + 2 * 320, 100);
                  // held by the caller: kept
                  gfx::spriter_mem_alloc();
                  const u32 mine = gfx::spriter_mem();
                  gfx::sprite_render(block);
                  // The same address after the draw shows that sprite_render neither freed nor
                  // replaced memory the caller already held.
                  held_inside = gfx::spriter_mem() == mine;
                  gfx::spriter_mem_free();
                  EXPECT_EQ(s->one_to_one, 1);
                  // The third picture row starts at pixel 2 * 100 and was read from screen row 2.
                  EXPECT_EQ(screen_row, std::vector<u8>(p.px.begin() + 200, p.px.end()));
              }),
              0);
    EXPECT_EQ(held_before, 0u);
    EXPECT_EQ(held_after, 0u);
    EXPECT_EQ(held_inside, 1u);
    EXPECT_EQ(before, after);
}

TEST(SpriteRender, SizesOfZeroOrBeyondTheTablesDrawNothing) {
    // Each case breaks a single limit and keeps the other sizes at 4: a zero or negative size, a
    // destination beyond 320 by 200, or a source beyond 640 by 480.
    struct Case {
        int columns, rows, dest_width, dest_height;
    } cases[] = {{0, 4, 4, 4},   {4, 0, 4, 4},   {4, 4, 0, 4},   {4, 4, 4, -1},
                 {4, 4, 321, 4}, {4, 4, 4, 201}, {641, 4, 4, 4}, {4, 481, 4, 4}};
    for (const Case& c : cases) {
        std::vector<u8> before, after;
        u32 held = 1;
        ASSERT_EQ(run_drawing([&] {
                      const u32 block =
                          params_block(c.columns, c.rows, c.dest_width, c.dest_height);
                      wr32(block, make_sprite(pattern_picture(8, 8, 1, 0)) + 20);
                      wr32(block + 4, kScreen + 320 * 50);
                      wr32(block + 8, 8);
                      before = screen_fill();
                      // All three renderers run on the same block before the screen is read once,
                      // so a mismatch does not tell which of them drew.
                      gfx::sprite_render(block);
                      gfx::sprite_render_remap(block);
                      gfx::image_render(block);
                      after = screen_read();
                      held = gfx::spriter_mem();
                  }),
                  0);
        // Both snapshots include the margins of 8 rows above and below the screen, so a write just
        // outside it is caught too.
        EXPECT_EQ(before, after) << c.columns << " " << c.rows << " " << c.dest_width << " "
                                 << c.dest_height;
        EXPECT_EQ(held, 0u);
    }
}

}  // namespace
