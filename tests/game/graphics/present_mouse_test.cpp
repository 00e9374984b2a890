// Frame presentation and the mouse handler: the saved background, the cursor drawn into the
// frame, the choice of copy routine, the one-time mouse set-up and the handler driven through
// the runtime's mouse.
#include <gtest/gtest.h>

#include <cstring>

#include "assists/hooks/gfx_hooks.h"
#include "drawing_fixture.h"
#include "game/graphics/graphics_addresses.h"
#include "game/graphics/mouse_handler.h"
#include "game/graphics/screen_present.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/mouse.h"

namespace {
using namespace draw_test;
using namespace gfx;

// A cursor image with a recognisable opaque pixel everywhere except its transparent border.
void cursor_image_fill() {
    // Opaque values run from 1 to 90, so 0 marks only the transparent first row and column. Pixel
    // (49, 49) holds 1 + 98 % 90 = 9. The tests below rebuild the cursor from the same formula.
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            wr8(kCursorImage + static_cast<u32>(r * 50 + c),
                (r == 0 || c == 0) ? 0 : static_cast<u8>(1 + (r + c) % 90));
}

void cursor_at(i32 x, i32 y) {
    wr32(kCursorPosX, static_cast<u32>(x));
    wr32(kCursorPosY, static_cast<u32>(y));
}

// Cursor positions at the corners: what is saved and what is drawn.
TEST(ScreenUpdate, SavesTheBackgroundAndDrawsTheCursorClipped) {
    struct Case {
        i32 x, y;
        // The image starts 10 pixels left of and above the cursor position and is cut at the
        // screen edges. At x = 0, columns -10..39 leave 0..39, a width of 40; at x = 319, columns
        // 309..358 leave 309..319, a width of 11.
        int left, top, width, rows;
    } cases[] = {{0, 0, 0, 0, 40, 40}, {319, 199, 309, 189, 11, 11}, {100, 50, 90, 40, 50, 50}};
    for (const Case& c : cases) {
        std::vector<u8> before, after, saved, vga;
        i32 save_x = -1, save_y = -1;
        ASSERT_EQ(run_drawing([&] {
                      wr16(kMouseSetupDone, 1);  // no driver set-up in this test
                      wr32(kPresentData, kScreenCopyBlockVa);
                      wr16(kMousePresent, 1);
                      wr16(kCursorVisible, 1);
                      before = screen_fill();
                      cursor_image_fill();
                      cursor_at(c.x, c.y);
                      screen_update();
                      after = screen_read();
                      // Saved rows are packed at the clipped width, not at the image's 50, hence
                      // width * rows bytes.
                      saved = get(kCursorSaveBuffer, static_cast<u32>(c.width * c.rows));
                      save_x = static_cast<i32>(rd32(kCursorSavePosX));
                      save_y = static_cast<i32>(rd32(kCursorSavePosY));
                      vga = get(0xA0000, 64000);
                  }),
                  0);
        std::vector<u8> expect_saved, expect_screen = before;
        for (int r = c.top; r < c.top + c.rows; ++r)
            for (int x = c.left; x < c.left + c.width; ++x) {
                // The buffer holds eight extra rows above and below the picture, so picture row 0
                // begins at 8 * 320.
                const std::size_t at = static_cast<std::size_t>(8 * 320 + r * 320 + x);
                expect_saved.push_back(before[at]);
                // Turns a screen position into an image position. With the cursor at (0, 0),
                // screen pixel (0, 0) is image pixel (10, 10) and gets colour 21.
                const int ir = r - (c.y - 10), ic = x - (c.x - 10);
                if (ir > 0 && ic > 0) expect_screen[at] = static_cast<u8>(1 + (ir + ic) % 90);
            }
        EXPECT_EQ(saved, expect_saved) << c.x << "," << c.y;
        // The position kept with the background is the unclipped cursor position, 319 rather than
        // the left edge 309.
        EXPECT_EQ(save_x, c.x);
        EXPECT_EQ(save_y, c.y);
        // The cursor stays in the frame buffer after the update, and video memory gets that same
        // picture without the extra rows.
        EXPECT_EQ(after, expect_screen) << c.x << "," << c.y;
        EXPECT_EQ(vga, std::vector<u8>(after.begin() + 8 * 320, after.end() - 8 * 320));
    }
}

TEST(ScreenUpdate, AHiddenCursorIsWipedButTheBackgroundStillSaved) {
    std::vector<u8> before, after, image, saved;
    ASSERT_EQ(run_drawing([&] {
                  wr16(kMouseSetupDone, 1);
                  wr32(kPresentData, kScreenCopyDwordVa);
                  wr16(kMousePresent, 1);
                  wr16(kCursorVisible, 0);
                  before = screen_fill();
                  // The image has to hold nonzero pixels beforehand, or the wipe checked below
                  // would prove nothing.
                  cursor_image_fill();
                  cursor_at(20, 20);
                  screen_update();
                  after = screen_read();
                  image = get(kCursorImage, 2500);
                  // The saved rectangle starts at (10, 10), so its first ten bytes are columns
                  // 10..19 of row 10.
                  saved = get(kCursorSaveBuffer, 10);
                  // The lock must be free again when the update returns, since the mouse handler
                  // ignores events while it is set.
                  EXPECT_EQ(rd16(kCursorLock), 0);
              }),
              0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(image, std::vector<u8>(2500, 0));
    EXPECT_EQ(saved, std::vector<u8>(before.begin() + 8 * 320 + 10 * 320 + 10,
                                     before.begin() + 8 * 320 + 10 * 320 + 20));
}

// The copy method measured fastest wins; ties go to the block copy, then the word copy.
TEST(ScreenUpdate, CopyRoutineChoice) {
    // The reading pairs time the dword, word and block copies in that order. {0, 4, 4, 8, 8, 20}
    // gives 4, 4 and 12, and the word copy wins its tie with the dword copy; {0, 9, 9, 13, 13, 17}
    // gives 9, 4 and 4, a tie that goes to the block copy.
    struct Case {
        std::vector<u32> readings;  // six tick readings: before and after each method
        u32 chosen;
    } cases[] = {
        {{0, 5, 5, 10, 10, 15}, kScreenCopyBlockVa}, {{0, 4, 4, 8, 8, 20}, kScreenCopyWordVa},
        {{0, 3, 3, 8, 8, 20}, kScreenCopyDwordVa},   {{0, 9, 9, 12, 12, 14}, kScreenCopyBlockVa},
        {{0, 9, 9, 13, 13, 17}, kScreenCopyBlockVa},
    };
    // Static storage lets the tick lambda use these two without a capture; both are set again for
    // each case.
    static std::vector<u32> readings;
    static std::size_t next;
    for (const Case& c : cases) {
        readings = c.readings;
        next = 0;
        u32 chosen = 0;
        ASSERT_EQ(run_drawing([&] {
                      FrameServices s;
                      s.timer_pit2_ticks = [] {
                          return next < readings.size() ? readings[next++] : 0u;
                      };
                      frame_services_set(s);
                      present_routine_select();
                      chosen = present_routine();
                      // Puts default services back so that the scripted clock does not outlast
                      // this case.
                      frame_services_set({});
                  }),
                  0);
        EXPECT_EQ(chosen, c.chosen);
    }
}

int g_presents;
void count_present(recomp_fn unhooked) {
    ++g_presents;
    // Passes the call on, so that the counted frame is still presented.
    gfx_present_screen(unhooked);
}

// The first frame sets up the driver and arms the handler; the first event at x = 480 in the
// driver's range fixes the width at 640, and the handler draws the cursor into video memory.
TEST(MouseHandler, FirstFrameArmsTheHandlerAndTheFirstEventFixesTheRange) {
    g_presents = 0;
    i32 width = 0, x = 0, y = 0, request = 0;
    u16 drawn = 0;
    std::vector<u8> vga_row, saved;
    ASSERT_EQ(run_drawing([&] {
                  // All three copies are hooked because the routine is picked by timing, and the
                  // test cannot know which one wins.
                  mb::guest::install_hook(kScreenCopyDwordVa, count_present);
                  mb::guest::install_hook(kScreenCopyWordVa, count_present);
                  mb::guest::install_hook(kScreenCopyBlockVa, count_present);
                  g_eax = 0;
                  recomp_int(0x33);  // reset the driver
                  wr16(kMousePresent, 1);
                  wr16(kCursorVisible, 1);
                  mouse_window_store(0, 0, 319, 199);
                  screen_fill();
                  cursor_image_fill();
                  EXPECT_EQ(rd16(kMouseHandlerDisarmed), 1);
                  screen_update();
                  EXPECT_EQ(rd16(kMouseSetupDone), 1);
                  EXPECT_EQ(rd16(kMouseHandlerDisarmed), 0);
                  EXPECT_EQ(rd32(kCursorPosX), 303u);
                  EXPECT_EQ(rd32(kCursorPosY), 74u);
                  EXPECT_NE(present_routine(), 0u);
                  // Taken before the event, so it serves as the reference both for the saved
                  // background and for the restore.
                  const std::vector<u8> frame = get(0xA0000, 64000);
                  dos32_mouse(240, 100, 0);  // picture space: the driver reports x 480
                  dos32_poll();
                  width = mouse_range_width();
                  x = static_cast<i32>(rd32(kCursorPosX));
                  y = static_cast<i32>(rd32(kCursorPosY));
                  request = mouse_speed_request();
                  drawn = rd16(kCursorDrawn);
                  // The image starts at row 90 and column 230, so screen row 100 is image row 10.
                  // The check after the run starts at column 1 because image column 0 is
                  // transparent.
                  vga_row = get(0xA0000 + 100 * 320 + 230, 50);
                  saved = get(kCursorSaveBuffer, 50);
                  EXPECT_EQ(saved, std::vector<u8>(frame.begin() + 90 * 320 + 230,
                                                   frame.begin() + 90 * 320 + 280));
                  // the restore puts the frame back
                  cursor_background_restore(0xA0000);
                  EXPECT_EQ(get(0xA0000, 64000), frame);
                  // Takes the counting hooks out again so that they do not reach later tests.
                  mb::guest::clear_hooks();
              }),
              0);
    EXPECT_EQ(g_presents, 1);  // the timing copies run directly, the frame through the hook
    EXPECT_EQ(width, 640);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(request, 1);
    EXPECT_EQ(drawn, 1);
    for (int c = 1; c < 50; ++c) EXPECT_EQ(vga_row[c], 1 + (10 + c) % 90) << c;
}

// The handler on its own, with registers as the driver passes them.
TEST(MouseHandler, ClampsHalvesAndIgnoresEventsItMayNotTake) {
    // The first event settles the driver's range from its x: 639 is nearer to 640, 319 to 320, and
    // 480 lies 160 from both and gives 640. In a 640 range x is halved before it is clamped to the
    // window: 600 becomes 300, then 269. A refused event leaves the cursor at (7, 8) and the range
    // undetected, shown as width 0.
    struct Case {
        const char* name;
        u16 lock, present, disarmed;
        i32 first_x, x, y;
        i32 expect_x, expect_y, expect_width;
    } cases[] = {
        {"range 640", 0, 1, 0, 639, 300, 50, 150, 50, 640},
        {"range 320", 0, 1, 0, 319, 300, 50, 269, 50, 320},
        {"tie gives 640", 0, 1, 0, 480, 600, 50, 269, 50, 640},
        {"locked", 1, 1, 0, 639, 300, 50, 7, 8, 0},
        {"no mouse", 0, 0, 0, 639, 300, 50, 7, 8, 0},
        {"disarmed", 0, 1, 1, 639, 300, 50, 7, 8, 0},
    };
    for (const Case& c : cases) {
        // Width starts at -1 so that a run that never reached the read differs from the 0 of an
        // undetected range.
        i32 x = 0, y = 0, width = -1;
        ASSERT_EQ(run_drawing([&] {
                      // The right edge is 269, short of the screen's 319, which tells clamping to
                      // the window apart from clamping to the screen.
                      mouse_window_store(0, 0, 269, 150);
                      wr16(kCursorLock, c.lock);
                      wr16(kMousePresent, c.present);
                      wr16(kMouseHandlerDisarmed, c.disarmed);
                      cursor_at(7, 8);
                      auto event = [](i32 ex, i32 ey) {
                          g_ecx = static_cast<u32>(ex);
                          g_edx = static_cast<u32>(ey);
                          // The guest stack pointer is put back after the callback, so that both
                          // events start from the same stack.
                          const u32 esp = g_esp;
                          mouse_event_callback();
                          g_esp = esp;
                      };
                      event(c.first_x, 8);
                      event(c.x, c.y);
                      x = static_cast<i32>(rd32(kCursorPosX));
                      y = static_cast<i32>(rd32(kCursorPosY));
                      width = mouse_range_detected() ? mouse_range_width() : 0;
                  }),
                  0);
        EXPECT_EQ(x, c.expect_x) << c.name;
        EXPECT_EQ(y, c.expect_y) << c.name;
        EXPECT_EQ(width, c.expect_width) << c.name;
    }
}

TEST(MouseHandler, SavedRectangleAtTheEdges) {
    // The image would start at (-7, -6). The 7 columns and 6 rows off the screen are skipped,
    // which leaves 50 - 7 = 43 by 50 - 6 = 44.
    const CursorRect a = cursor_rect(3, 4);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.width, 43);
    EXPECT_EQ(a.rows, 44);
    EXPECT_EQ(a.skip_x, 7);
    EXPECT_EQ(a.skip_y, 6);
    // Columns 305..319 and rows 185..199 remain, 15 each way.
    const CursorRect b = cursor_rect(315, 195);
    EXPECT_EQ(b.left, 305);
    EXPECT_EQ(b.width, 15);
    EXPECT_EQ(b.top, 185);
    EXPECT_EQ(b.rows, 15);
}

}  // namespace
