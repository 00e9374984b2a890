// The game view's hot zones: the hover's choice of zone by code, floor item and reach, the
// health tint, the cursor frame by action, the rebuild of the table and the module zones'
// save and restore; and a zone count or a frame list that would read outside their tables.
#include "game/graphics/hot_zones.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drawing_fixture.h"
#include "game/graphics/cursor.h"
#include "game/graphics/mouse_handler.h"
#include "game/objects/floor_items.h"
#include "game/scripts/scripts.h"
#include "game/system/hotzones.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"

namespace {
using namespace draw_test;
using namespace gfx;
using sys::HotZone;

// What the items and the storage answer: one floor item in a rectangle, a creature in the way.
struct World {
    // -1 stands for an empty floor, the same answer the fake finder gives for a point outside the
    // rectangle.
    i16 item = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
    i16 blocked = 0;
    // Number of calls that reported changed items; the rebuild test expects one from the whole
    // setup.
    int marks = 0;
};
World g_world;

// The row comes before the column in the arguments. All four edges of the rectangle count as
// inside.
i16 fake_floor_item_find(i16 y, i16 x) {
    const World& w = g_world;
    return x >= w.left && x <= w.right && y >= w.top && y <= w.bottom ? w.item : -1;
}
i16 fake_floor_reach_blocked(i16, i16, i16) {
    return g_world.blocked;
}
void fake_items_mark_changed() {
    ++g_world.marks;
}
// Handles are five bytes, a tag and an address. Two are the same only if both tags are M and the
// addresses match, so a handle tagged G differs even from itself.
i16 fake_storage_same(u32 a, u32 b) {
    return rd8(a) == 'M' && rd8(b) == 'M' && rd32(a + 1) == rd32(b + 1) ? 1 : 0;
}
using mb::guest::Watcom;
// Puts the fakes at the guest addresses of the item and storage routines, so the hover and the
// rebuild get their answers from g_world.
MB_GUEST_ROUTINE(objects::kFloorItemFindVa, fake_floor_item_find, Watcom);
MB_GUEST_ROUTINE(objects::kFloorReachBlockedVa, fake_floor_reach_blocked, Watcom);
MB_GUEST_ROUTINE(objects::kItemsMarkChangedVa, fake_items_mark_changed, Watcom);
MB_GUEST_ROUTINE(0x499A90, fake_storage_same, Watcom);

// A group of n 4 x 4 frames with the hot spot at the corner.
void group_make(u32 handle, int n) {
    // The group is an array of five-byte handles, one for each frame, with frame i at 5 * i.
    const u32 group = alloc(5 * static_cast<u32>(n));
    for (int i = 0; i < n; ++i) {
        const u32 s = make_sprite(pattern_picture(4, 4, static_cast<unsigned>(i + 1), 0));
        // The words at 6 and 8 of a sprite are its hot spot.
        wr16(s + 6, 0);
        wr16(s + 8, 0);
        wr8(group + 5 * i, 'M');
        wr32(group + 5 * i + 1, s);
    }
    // The caller's handle has the same tag and address form as the frames, but points at the
    // array.
    wr8(handle, 'M');
    wr32(handle + 1, group);
}

// Sets the first party member, whose current health is followed directly by the maximum.
void party_health(int health, int maximum) {
    wr16(scripts::kPartyMembers + scripts::kHealthOffset, static_cast<u16>(health));
    wr16(scripts::kPartyMembers + scripts::kHealthOffset + 2, static_cast<u16>(maximum));
}

// Brings the view to a known state. It clears g_world and the buttons, so a test sets its item,
// its blocking and its buttons after this call. The cursor mode has to be stored before the zones
// are rebuilt, because the rebuild picks the view's click code and cursor group by it.
void view_setup(i16 mode) {
    g_world = World{};
    // A failed ASSERT leaves only this function; the calling test body would go on.
    ASSERT_EQ(video_mouse_init(), 1);
    group_make(sys::kPointerGroup, 200);
    group_make(sys::kItemCursorGroup, 1);
    // Copies just the five-byte handle, so the cursor and the pointer share one array of frames,
    // and a frame replaced in it changes for both.
    std::memmove(dos32_mem(kCursorGroup), dos32_mem(sys::kPointerGroup), 5);
    wr16(kMousePresent, 1);
    wr16(kCursorVisible, 1);
    mouse_window_store(0, 0, 319, 199);
    cursor_set_shape(0);
    wr16(kCursorMode, static_cast<u16>(mode));
    party_health(100, 100);
    input_buttons = 0;
    click_latch = 0;
    runecaster_hand = -100;
    sys::hotzone_current = -1;
    hotzones_init();
    hotzones_reset_game_view();
}

void point_at(int x, int y) {
    mouse_set_position(x, y);
}

// Mode -5 is the held-item state and -7 the plain one. Zone 6 picks an item up and zone 5 puts one
// down, both with code 100; when a creature blocks the reach, the choice falls back to the view,
// zone 19.
TEST(HotZones, TheHoverChoosesByCodeFloorItemAndReach) {
    struct Case {
        const char* what;
        i16 mode;
        int x, y;
        i16 item, blocked;
        u16 buttons;
        i16 zone, code, latch;
    };
    const Case cases[] = {
        {"floor strip, nothing on the floor", -7, 100, 160, -1, 0, 0, 19, 200, 0},
        {"reachable item in the upper view", -7, 100, 50, 3, 0, 1, 6, 100, 1},
        {"reachable item on the floor strip", -7, 100, 160, 3, 0, 1, 6, 100, 1},
        {"item behind a blocking creature", -7, 100, 50, 3, 1, 1, 19, 200, 0},
        {"held item over the floor strip", -5, 100, 160, -1, 0, 1, 5, 100, 1},
        {"held item, a creature in the way", -5, 100, 160, -1, 1, 1, 19, 201, 0},
        {"right edge", -7, 310, 70, -1, 0, 0, 7, 50, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_drawing([&] {
                      view_setup(c.mode);
                      g_world.item = c.item;
                      // The rectangle covers both the upper test point (100, 50) and the floor
                      // strip point (100, 160), but not the right edge at x 310.
                      g_world.left = 90, g_world.top = 40, g_world.right = 110, g_world.bottom = 170;
                      g_world.blocked = c.blocked;
                      input_buttons = c.buttons;
                      point_at(c.x, c.y);
                      hotzone_update_hover();
                      EXPECT_EQ(sys::hotzone_current, c.zone) << c.what;
                      EXPECT_EQ(sys::hotzone_click_code, c.code) << c.what;
                      // The latch follows the button only when code 100 was chosen: the blocked
                      // cases also have the button down and keep it at 0.
                      EXPECT_EQ(click_latch, c.latch) << c.what;
                      EXPECT_EQ(hotzone_speed_third, 2) << c.what;
                  }),
                  0);
    }
}

TEST(HotZones, TheViewIsTintedWhileTheLeadIsLow) {
    struct Case {
        int health, maximum;
        u8 tint;
    };
    // Health can be low in two ways. 9 of 5 is more than full and still tinted, so a small count
    // is enough; 40 of 500 is 8 percent and tinted, while 50 of 500, exactly a tenth, is not.
    const Case cases[] = {{9, 5, 1}, {40, 500, 1}, {50, 500, 0}, {90, 100, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(run_drawing([&] {
                      view_setup(-7);
                      party_health(c.health, c.maximum);
                      point_at(150, 60);
                      hotzone_update_hover();
                      EXPECT_EQ(rd8(kCursorTint), c.tint) << c.health << "/" << c.maximum;
                      // The pointer stays where it is, so this shows that the tint is decided
                      // afresh on each hover and not only on a change of zone.
                      party_health(100, 100);
                      hotzone_update_hover();
                      EXPECT_EQ(rd8(kCursorTint), 0);
                  }),
                  0);
    }
}

TEST(HotZones, TheCompositionDrawsTheTintTheHoverAsksFor) {
    ASSERT_EQ(run_drawing([] {
                  view_setup(-7);
                  // frame 0 of the pointer: 4 x 4 of colour 100
                  Picture flat;
                  flat.w = flat.h = 4;
                  flat.px.assign(16, 100);
                  const u32 s = make_sprite(flat);
                  wr16(s + 6, 0);
                  wr16(s + 8, 0);
                  // Replaces the address in the first handle of the pointer's frame array, which
                  // is frame 0.
                  wr32(rd32(sys::kPointerGroup + 1) + 1, s);
                  wr8(kCursorGroup, 'G');  // the hover takes the zone's group afresh
                  point_at(150, 60);
                  party_health(5, 100);
                  cursor_compose();
                  // Row 10, column 10 of an image 50 bytes wide. The tint keeps the low three bits
                  // of the colour: 100 % 8 = 4, so the pixel becomes 56 + 24 + 4 = 84.
                  EXPECT_EQ(rd8(kCursorImage + 10 * 50 + 10), 56 + 8 * 3 + 100 % 8);
                  // The composition ends with the tint back at 0, although the hover inside it
                  // asked for 1.
                  EXPECT_EQ(rd8(kCursorTint), 0);
                  party_health(100, 100);
                  cursor_compose();
                  // The plain colour returns, so the tint was applied to the composed image and
                  // not to the sprite.
                  EXPECT_EQ(rd8(kCursorImage + 10 * 50 + 10), 100);
              }),
              0);
}

TEST(HotZones, FramesFollowTheZonesAction) {
    ASSERT_EQ(run_drawing([] {
                  view_setup(-7);
                  // A raw pointer to the record, used to change the zone's action and frames
                  // between calls without running the hover.
                  HotZone* z = sys::hotzone(19).operator->();
                  sys::hotzone_current = 19;
                  // a range while not animating shows its first frame
                  z->action = 'r', z->first = 14, z->last = 16;
                  // A counter of 7 lies outside the three frames of the range, so a result of 14
                  // shows that it is ignored while the animation is off.
                  wr16(sys::cursor_anim_position.address(), 7);
                  sys::cursor_anim_active = 0;
                  cursor_shape_for_hotzone();
                  EXPECT_EQ(rd16(kCursorFrameNumber), 14);
                  // a list of count 12 while animating: entries 1 to 11, then 1 again
                  z->action = 'l';
                  const u32 list = sys::kFrameListA;
                  // For a list the four bytes starting at first hold the address of the list
                  // instead of two frame numbers.
                  std::memcpy(&z->first, &list, 4);
                  sys::cursor_anim_active = 1;
                  // The two ends of the list. Word 0 is the count, so entry n is at 2 * n and the
                  // last of a count of 12 is entry 11.
                  for (int counter : {1, 11}) {
                      wr16(sys::cursor_anim_position.address(), static_cast<u16>(counter));
                      cursor_shape_for_hotzone();
                      EXPECT_EQ(rd16(kCursorFrameNumber), rd16(list + 2 * counter));
                  }
                  // A counter equal to the count is one past the last entry, so it is set back to
                  // 1 and entry 1 is shown.
                  wr16(sys::cursor_anim_position.address(), 12);
                  cursor_shape_for_hotzone();
                  EXPECT_EQ(rd16(sys::cursor_anim_position.address()), 1);
                  EXPECT_EQ(rd16(kCursorFrameNumber), rd16(list + 2));
                  // a list with no frames leaves the shape
                  const u32 empty = alloc(2);
                  // The count includes its own word, so 1 means that no frame follows.
                  wr16(empty, 1);
                  std::memcpy(&z->first, &empty, 4);
                  cursor_shape_for_hotzone();
                  EXPECT_EQ(rd16(kCursorFrameNumber), rd16(list + 2));
                  // a fixed frame resets the counter; a zone without a group keeps the shape
                  z->action = 'S', z->first = 3;
                  cursor_shape_for_hotzone();
                  EXPECT_EQ(rd16(kCursorFrameNumber), 3);
                  EXPECT_EQ(rd16(sys::cursor_anim_position.address()), 0);
                  // With no group there are no frames to choose from, so frame 8 is not taken and
                  // 3 stays.
                  z->cursor_group = 0, z->first = 8;
                  cursor_shape_for_hotzone();
                  EXPECT_EQ(rd16(kCursorFrameNumber), 3);
              }),
              0);
}

// The rebuild runs twice, first in the setup with mode -7 and then with -5, so the changes in idle
// hiding, click code and cursor group come from the mode.
TEST(HotZones, RebuildKeepsModuleAndRunecasterZonesAndSetsIdleHiding) {
    ASSERT_EQ(run_drawing([] {
                  view_setup(-7);
                  EXPECT_EQ(rd16(kCursorIdleHide), 1);
                  EXPECT_EQ(rd16(kCursorIdleState), 2);
                  EXPECT_EQ(g_world.marks, 1);
                  // module zones at the base survive a save and a rebuild
                  sys::hotzone(3)->active = 1;
                  sys::hotzone(3)->left = 40;
                  hotzone_save_three();
                  // Changed after the save, so that reading 40 again can only come from the
                  // restore.
                  sys::hotzone(3)->left = 41;
                  hotzone_restore_three(sys::hotzone_base);
                  EXPECT_EQ(sys::hotzone(3)->left, 40);
                  // With this hand set, zone 0 is expected to stay active through the rebuild.
                  runecaster_hand = 2;
                  sys::hotzone(0)->active = 1;
                  character_panel_enabled = 1;
                  wr16(kCursorMode, static_cast<u16>(-5));
                  hotzones_reset_game_view();
                  EXPECT_EQ(sys::hotzone(3)->left, 40);
                  EXPECT_EQ(sys::hotzone(3)->active, 1);
                  EXPECT_EQ(sys::hotzone(0)->active, 1);
                  EXPECT_EQ(sys::hotzone(17)->active, 1);  // the character panel is on
                  const HotZone* view = sys::hotzone(19).operator->();
                  EXPECT_EQ(view->click_code, 201);
                  EXPECT_EQ(view->cursor_group, sys::kItemCursorGroup);
                  // With an item held, the zone for putting it down is on and the one for picking
                  // up is off, matching the zones the hover chooses.
                  EXPECT_EQ(sys::hotzone(5)->active, 1);
                  EXPECT_EQ(sys::hotzone(6)->active, 0);
                  EXPECT_EQ(rd16(kCursorIdleHide), 0);
              }),
              0);
}

TEST(HotZones, NothingIsReadOutsideTheTable) {
    ASSERT_EQ(run_drawing([] {
                  view_setup(-7);
                  // With the whole table inactive, the record placed behind it is the only one
                  // that could be hit.
                  for (u32 i = 0; i < sys::kHotzoneRecords; ++i) sys::hotzone(i)->active = 0;
                  // a zone-shaped record just after the table holds the point
                  HotZone* beyond = sys::hotzone(sys::kHotzoneRecords).operator->();
                  *beyond = *sys::hotzone(21);
                  beyond->active = 1;
                  // More zones than the table has records, so the search has to stop at the
                  // table's size and not at this count.
                  sys::hotzone_count = 60;
                  point_at(100, 100);
                  hotzone_update_hover();
                  EXPECT_EQ(sys::hotzone_current, -1);
                  // a base whose three zones end outside the table saves and restores nothing
                  sys::hotzone_base = 40;
                  hotzone_save_three();
                  hotzone_restore_three(40);
                  // Still 1, so the restore wrote nothing over the record behind the table.
                  EXPECT_EQ(beyond->active, 1);
              }),
              0);
}

}  // namespace
