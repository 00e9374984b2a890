// The silhouette fill, the retrace wait and the text-mode helpers.
#include "game/graphics/compat.h"

#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/ports.h"
#include "runtime/vga.h"

namespace {
using namespace draw_test;

TEST(Compat, SilhouetteFillTurnsEveryNonKeyByte) {
    std::vector<u8> rows;
    ASSERT_EQ(run_drawing([&] {
                  const u32 buf = alloc(320 * 3);
                  std::memset(dos32_mem(buf), 0, 320 * 3);
                  // Each row starts the pattern one step later, so the key value 0 falls in a
                  // different column each time: column 0, then 3, then 2.
                  const u8 pattern[] = {0, 5, 0x90, 7};
                  for (int r = 0; r < 3; ++r)
                      for (int c = 0; c < 4; ++c)
                          wr8(buf + static_cast<u32>(r * 320 + c), pattern[(c + r) % 4]);
                  // Three columns of two rows are filled with key 0. Of the colour 0x16C just the
                  // low byte 0x6C can land in a pixel. Column 3 lies outside, so row 0 keeps its
                  // 7.
                  gfx::silhouette_fill(buf, 320, 3, 2, 0, 0x16C);
                  // A width of zero must change nothing, so row 2 keeps its pattern.
                  gfx::silhouette_fill(buf + 640, 320, 0, 1, 0, 0x6C);
                  for (int r = 0; r < 3; ++r) {
                      const std::vector<u8> row = get(buf + static_cast<u32>(r * 320), 5);
                      rows.insert(rows.end(), row.begin(), row.end());
                  }
              }),
              0);
    const std::vector<u8> want = {0,    0x6C, 0x6C, 7, 0,   // row 0: columns 0..2 filled
                                  0x6C, 0x6C, 0x6C, 0, 0,   // row 1
                                  0x90, 7,    0,    5, 0};  // row 2 untouched
    EXPECT_EQ(rows, want);
}

TEST(Compat, RetraceWaitEndsAtTheStartOfARetrace) {
    ASSERT_EQ(run_drawing([] {
                  for (int i = 0; i < 3; ++i) {
                      gfx::wait_vretrace();
                      // Bit 3 of VGA port 0x3DA is set during vertical retrace. Reading it
                      // directly after the wait shows that the call returned inside one.
                      EXPECT_EQ(recomp_in8(0x3DA) & 0x08, 0x08);
                  }
              }),
              0);
}

TEST(Compat, TextModeSetSwitchesTheDisplay) {
    u32 mode = 0;
    ASSERT_EQ(run_drawing([&] {
                  // Entering graphics mode 0x13 first makes the later change to text mode 3
                  // visible.
                  g_eax = 0x13;
                  recomp_int(0x10);
                  gfx::text_mode_set();
                  mode = vmode;
                  gfx::text_screen_clear();  // accepted by the emulated display
                  gfx::bios_cursor_set(0, 24);
              }),
              0);
    EXPECT_EQ(mode, 3u);
}

}  // namespace
