/*
 * Checks how hot zones are defined, animated, saved and matched with items, and where a held
 * item's picture is drawn in the cursor image. The zone code calls out to view, maze, item and
 * sprite routines; these are bound to small fakes that take their answers from the shared object
 * seen and record there how they were called. A test fills the zone table with first_person_table,
 * defines a zone, makes it current, calls the routine and then reads guest memory or seen. Since
 * seen outlives a run, it has to be reset between cases that count calls.
 */
#include "game/system/hotzones.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "game/crt/rand.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using sys::HotZone;

// Stand-ins of the view refresh, the maze, the items and the sprite layer.
struct Seen {
    int refreshes = 0;
    // The default -100 stands for a side object that satisfies none of the item targets tested
    // below.
    i32 side_object = -100;
    std::vector<std::vector<i32>> side_asks;
    i16 picture_w = 20, picture_h = 20;
    bool no_picture = false;
    i16 hot_x = 0, hot_y = 0;
    std::vector<u32> render;  // the SpriteDrawParams fields of the last draw
    int renders = 0, frees = 0, callocs_freed = 0;
} seen;

// Fixed guest addresses that the fakes and the tests share: the picture's header, the packed
// sprite and the pair of mouse coordinates.
constexpr u32 kPicture = 0x00D10000, kPacked = 0x00D20000, kMouse = 0x00D30000;

void fake_view_refresh(i16, i16, i16) {
    ++seen.refreshes;
}
// Records the arguments and gives the same answer for whatever side is asked, so a test controls
// the outcome through side_object and checks the arguments separately.
i32 fake_side_get(i32 side, i32 a, i32 b) {
    seen.side_asks.push_back({side, a, b});
    return seen.side_object;
}
void fake_field_get(i32, i32, u32 result) {
    wr16(result, 3);
}
// Width and height go to offsets 2 and 4 of the picture. They are written even when the result is
// 0, so a caller has to decide by the returned address and not by the size.
u32 fake_image_load(i32, i32) {
    wr16(kPicture + 2, static_cast<u16>(seen.picture_w));
    wr16(kPicture + 4, static_cast<u16>(seen.picture_h));
    return seen.no_picture ? 0 : kPicture;
}
void fake_draw_whole(u32, u32) {}
u32 fake_make_spriter(u32, u32, i32, i32, u32 handle, i32, i32, i32, i32 kind) {
    wr8(handle, static_cast<u8>(kind));
    // The packed data's address follows the one-byte kind directly and is therefore unaligned. The
    // final draw can be traced back to it: fake_sprite_image adds 12, and the first draw parameter
    // must be kPacked + 12.
    wr32(handle + 1, kPacked);
    return handle;
}
u32 fake_sprite_image(u32 sprite) {
    return sprite + 12;
}
// Places the hot point relative to the mouse, so the offsets in a test case stay independent of
// the absolute mouse position of 100, 60.
void fake_hot_point(u32 at) {
    wr16(at, static_cast<u16>(rd16(kMouse) + seen.hot_x));
    wr16(at + 2, static_cast<u16>(rd16(kMouse + 2) + seen.hot_y));
}
void fake_sprite_render(u32 params) {
    ++seen.renders;
    seen.render.assign(13, 0);
    // The parameter block must be copied during the call, as 13 values of 4 bytes each, because
    // the test looks at it only after the run has ended.
    std::memcpy(seen.render.data(), dos32_mem(params), 52);
}
void fake_storage_free(u32) {
    ++seen.frees;
}

using mb::guest::Watcom;
// These bindings replace the routines at their guest addresses, using the Watcom calling
// convention. A fake's parameter list must match what the caller passes, otherwise it would read
// its arguments from the wrong registers or stack places.
MB_GUEST_ROUTINE(sys::ext::kViewRefresh, fake_view_refresh, Watcom);
MB_GUEST_ROUTINE(sys::ext::kMazeCellSideGet, fake_side_get, Watcom);
MB_GUEST_ROUTINE(sys::ext::kItemTypeFieldGet, fake_field_get, Watcom);
MB_GUEST_ROUTINE(sys::ext::kItemImageLoad, fake_image_load, Watcom);
MB_GUEST_ROUTINE(sys::ext::kSpriteDrawWhole, fake_draw_whole, Watcom);
MB_GUEST_ROUTINE(sys::ext::kMakeSpriter, fake_make_spriter, Watcom);
MB_GUEST_ROUTINE(sys::ext::kSpriteImage, fake_sprite_image, Watcom);
MB_GUEST_ROUTINE(sys::ext::kCursorGetHotPoint, fake_hot_point, Watcom);
MB_GUEST_ROUTINE(sys::ext::kSpriteRender, fake_sprite_render, Watcom);
MB_GUEST_ROUTINE(sys::ext::kStorageFree, fake_storage_free, Watcom);

struct Hotzones : SystemTest {
    void SetUp() override {
        SystemTest::SetUp();
        seen = Seen{};
    }
};

// Takes the absolute number in the table, whereas hotzone_define and hotzone_clear take an index
// that is added to hotzone_base. With base 2, defining index 0 changes zone(2).
HotZone* zone(u32 n) {
    return sys::hotzone(n).operator->();
}
// Commands are kept apart from the zones in an array of 16-bit words. They are indexed by the
// relative number, so the base plays no part here.
i16 command(u32 i) {
    return static_cast<i16>(rd16(sys::kHotzoneCommands + 2 * i));
}

// A cell zone as the first-person table has it: inactive, click code 123 + i, speed 6.
void first_person_table() {
    // Clears three zones and then sets the click code, action and speed. Defining a zone has to
    // leave the click code and speed alone, but it may replace the action.
    sys::hotzone_base = 2;
    for (u32 i = 0; i < 3; ++i) {
        HotZone* z = zone(2 + i);
        std::memset(z, 0, sizeof(HotZone));
        z->click_code = static_cast<i16>(123 + i);
        z->action = 'S';
        z->mouse_speed = 6;
    }
}

TEST_F(Hotzones, DefineAndClearCellZones) {
    run([] {
        first_person_table();
        // The order after the kind is top, bottom, left, right, then the command and the
        // accepts-item flag. Mixing up the pairs would still compile, so all four edges have
        // different values here.
        sys::hotzone_define(0, 3, 153, 177, 114, 206, 44, 0);
        const HotZone* z = zone(2);
        EXPECT_EQ(z->active, 1);
        EXPECT_EQ(z->left, 114);
        EXPECT_EQ(z->top, 153);
        EXPECT_EQ(z->right, 206);
        EXPECT_EQ(z->bottom, 177);
        EXPECT_EQ(z->cursor_group, sys::kPointerGroup);
        EXPECT_EQ(z->action, 'r');
        EXPECT_EQ(z->first, 14);
        EXPECT_EQ(z->last, 16);
        EXPECT_EQ(z->accepts_item, 0);
        EXPECT_EQ(command(0), 44);
        EXPECT_EQ(z->click_code, 123);
        EXPECT_EQ(z->mouse_speed, 6);
        // kind 2 keeps the accepts-item word, kind 7 writes it
        zone(3)->accepts_item = 1;
        // The last argument is 0 in both calls, and only the second one brings the word down to 0.
        sys::hotzone_define(1, 2, 0, 10, 0, 10, 30, 0);
        EXPECT_EQ(zone(3)->accepts_item, 1);
        EXPECT_EQ(zone(3)->cursor_group, sys::kItemCursorGroup);
        sys::hotzone_define(1, 7, 0, 10, 0, 10, 30, 0);
        EXPECT_EQ(zone(3)->accepts_item, 0);
        // kinds outside 0..14 leave the cursor fields
        for (i16 kind : {i16{15}, i16{-1}}) {
            // Kind 4 first sets the frames 110 to 113. The call with a kind out of range must
            // leave these standing while it still stores the edges, the command and the
            // accepts-item word.
            sys::hotzone_define(2, 4, 0, 1, 0, 1, 0, 0);
            sys::hotzone_define(2, kind, 5, 6, 7, 8, 33, 1);
            EXPECT_EQ(zone(4)->first, 110) << kind;
            EXPECT_EQ(zone(4)->last, 113) << kind;
            EXPECT_EQ(zone(4)->accepts_item, 1) << kind;
            EXPECT_EQ(zone(4)->top, 5) << kind;
            EXPECT_EQ(command(2), 33) << kind;
        }
        // kind 13 picks one of the eight lists C0 to C7
        std::set<u32> lists;
        for (int i = 0; i < 64; ++i) {
            sys::hotzone_define(0, 13, 0, 1, 0, 1, 0, 0);
            u32 list;
            // For this kind the two 16-bit fields first and last together hold one 32-bit guest
            // address of a frame list, so they are read as a unit.
            std::memcpy(&list, &zone(2)->first, 4);
            // The lists lie 14 bytes apart, which makes a valid address a multiple of 14 above C0
            // and below the eighth step. The subtraction is unsigned, so an address before C0
            // would become huge and fail the second check.
            EXPECT_EQ((list - sys::kFrameListC0) % 14, 0u);
            EXPECT_LT((list - sys::kFrameListC0) / 14, 8u);
            EXPECT_EQ(rd16(list), 7);
            lists.insert(list);
        }
        // Which list comes up is left to the random numbers. Over 64 definitions at least two
        // different lists must appear.
        EXPECT_GT(lists.size(), 1u);
        // clear: active, accepts-item and the command only
        sys::hotzone_base = 31;
        // With base 31, index 1 means zone 32. Filling it with 11h makes an untouched 16-bit field
        // read as 1111h, so the fields that clear leaves alone can be told from those it writes.
        std::memset(zone(32), 0x11, sizeof(HotZone));
        sys::hotzone_clear(1);
        EXPECT_EQ(zone(32)->active, 0);
        EXPECT_EQ(zone(32)->accepts_item, 0);
        EXPECT_EQ(command(1), 0);
        EXPECT_EQ(zone(32)->left, 0x1111);
        EXPECT_EQ(zone(32)->click_code, 0x1111);
    });
}

TEST_F(Hotzones, AnimationsRefreshByModeAndCancelWhenLeft) {
    struct Case {
        i16 kind;
        i16 mode;
        int refreshes;
    };
    // Kind 4 has the four frames 110 to 113: mode 1 refreshes the view four times, mode 2 three
    // times and mode 0 not at all. That is no general rule of one fewer, since kind 1 drops from
    // 11 to 1.
    const Case cases[] = {{4, 1, 4}, {4, 2, 3}, {4, 0, 0}, {1, 1, 11}, {1, 2, 1}, {0, 3, 0}};
    for (const Case& c : cases) {
        seen = Seen{};
        run([&] {
            first_person_table();
            sys::hotzone_define(0, c.kind, 0, 1, 0, 1, 0, 0);
            sys::hotzone_current = 2;
            sys::hotzone_anim_mode = c.mode;
            sys::hotzone_play_animation();
            EXPECT_EQ(sys::hotzone_animating, sys::hotzone(2).addr());
            EXPECT_EQ(sys::cursor_anim_active, 0);
            // Playing leaves the mode at 1 whatever it was before, except for kind 0, which keeps
            // it.
            EXPECT_EQ(sys::hotzone_anim_mode, c.kind == 0 ? c.mode : 1);
        });
        EXPECT_EQ(seen.refreshes, c.refreshes) << c.kind << " mode " << c.mode;
    }
    run([] {
        first_person_table();
        sys::hotzone_define(0, 4, 0, 1, 0, 1, 0, 0);
        sys::hotzone_current = 2;
        sys::hotzone_animating = sys::hotzone(2).addr();
        sys::cursor_anim_position = 3;
        sys::hotzone_animation_cancel();  // still over the animated zone
        EXPECT_EQ(sys::hotzone_animating, sys::hotzone(2).addr());
        // Moving to another zone is what makes the cancel take effect. It then forgets the
        // animated zone, puts the position back from 3 to 1 and clears the active flag.
        sys::hotzone_current = 5;
        sys::cursor_anim_active = 1;
        sys::hotzone_animation_cancel();
        EXPECT_EQ(sys::hotzone_animating, 0u);
        EXPECT_EQ(sys::cursor_anim_position, 1);
        EXPECT_EQ(sys::cursor_anim_active, 0);
        // no current zone: nothing changes anywhere
        sys::hotzone_current = -1;
        sys::hotzone_animating = 0x1234;
        sys::hotzone_anim_mode = 2;
        sys::hotzone_play_animation();
        sys::hotzone_animation_cancel();
        sys::hotzone_save_current();
        sys::hotzone_restore_current();
        EXPECT_EQ(sys::hotzone_animating, 0x1234u);
        EXPECT_EQ(sys::hotzone_anim_mode, 2);
    });
}

TEST_F(Hotzones, SaveClearsTheAcceptsWordAndRestorePutsAllBack) {
    run([] {
        first_person_table();
        sys::hotzone_define(1, 5, 1, 2, 3, 4, 40, 1);
        // A copy by value, because zone(3) points into live guest memory and changes with the
        // save.
        const HotZone before = *zone(3);
        sys::hotzone_current = 3;
        sys::hotzone_save_current();
        EXPECT_EQ(zone(3)->accepts_item, 0);
        // Changing a field that the save did not touch shows that the restore brings back the
        // whole record and not just the accepts-item word.
        zone(3)->left = 99;
        sys::hotzone_restore_current();
        EXPECT_EQ(std::memcmp(zone(3), &before, sizeof(HotZone)), 0);
        EXPECT_EQ(zone(3)->accepts_item, 1);
    });
}

TEST_F(Hotzones, ItemTargets) {
    struct Case {
        i16 target, type, feature;
        i32 side;
        i32 fits;
    };
    // The fields are target, type, wall feature, side object and the expected answer. Target 44
    // with type 177 fits feature 900 but not 905, and target 34 with type 107 depends on the side
    // object. The last row shows that type -153 is not taken for 153.
    const Case cases[] = {
        {44, 177, 900, -100, 1}, {44, 177, 905, -100, 0}, {34, 107, 0, 20, 1},
        {34, 107, 0, -100, 0},   {34, 127, 0, 14, 1},     {35, 153, 0, -100, 1},
        {39, 175, 0, -100, 1},   {45, 160, 0, -100, 1},   {35, 152, 0, -100, 0},
        {35, 176, 0, -100, 0},   {44, 79, 75, -100, 1},   {44, 77, 75, -100, 0},
        {44, 244, 134, -100, 1}, {67, 186, 0, -100, 1},   {37, 238, 0, -100, 0},
        {68, 238, 0, -100, 0},   {-1, 238, 0, -100, 0},   {35, -153, 0, -100, 0},
    };
    run([&] {
        sys::party_facing = 2;
        sys::party_position_a = 7;
        sys::party_position_b = 9;
        for (const Case& c : cases) {
            sys::wall_feature_code = c.feature;
            seen.side_object = c.side;
            EXPECT_EQ(sys::item_fits_target(c.target, c.type), c.fits)
                << c.target << " " << c.type << " " << c.feature << " " << c.side;
        }
    });
    ASSERT_FALSE(seen.side_asks.empty());
    // The side is asked for with the party's facing first and then its two position values.
    EXPECT_EQ(seen.side_asks[0], (std::vector<i32>{2, 7, 9}));
}

TEST_F(Hotzones, UseItemPictureLandsBesideThePointer) {
    struct Case {
        i16 hot_x, hot_y, w, h;
        u32 x, y;
    };
    // A 20 by 20 picture starts at 15, 15, which is byte 50 * 15 + 15 = 765 of the cursor image.
    // The other rows reach the limit: 17 + 32 and 0 + 49 both end at 49, inside a row of 50 bytes.
    const Case cases[] = {{0, 0, 20, 20, 15, 15}, {20, 25, 32, 32, 17, 17}, {-5, 0, 49, 20, 0, 15}};
    for (const Case& c : cases) {
        seen = Seen{};
        seen.hot_x = c.hot_x, seen.hot_y = c.hot_y;
        seen.picture_w = c.w, seen.picture_h = c.h;
        run([&] {
            first_person_table();
            sys::hotzone_define(0, 2, 0, 1, 0, 1, 0, 1);
            // Kind 2 ignores the accepts-item argument given to the definition, so the word has to
            // be set by hand or nothing would be drawn.
            zone(2)->accepts_item = 1;
            sys::hotzone_current = 2;
            sys::cursor_mode = -5;
            wr32(sys::kMousePositionPointer, kMouse);
            wr16(kMouse, 100), wr16(kMouse + 2, 60);
            sys::cursor_draw_use_item();
        });
        ASSERT_EQ(seen.renders, 1);
        EXPECT_EQ(seen.render[0], kPacked + 12);
        EXPECT_EQ(seen.render[1], sys::kCursorImage + 50 * c.y + c.x) << c.hot_x;
        EXPECT_EQ(seen.render[2], static_cast<u32>(c.w));
        EXPECT_EQ(seen.render[3], 50u);
        EXPECT_EQ(seen.render[6], static_cast<u32>(c.w));
        EXPECT_EQ(seen.render[7], static_cast<u32>(c.h));
        EXPECT_EQ(seen.frees, 1);
    }
    // no zone, nothing held, a zone that refuses items, a type without a picture: no drawing
    for (int k = 0; k < 4; ++k) {
        seen = Seen{};
        seen.no_picture = k == 3;
        run([&] {
            first_person_table();
            zone(2)->accepts_item = k == 2 ? 0 : 1;
            sys::hotzone_current = k == 0 ? -1 : 2;
            sys::cursor_mode = k == 1 ? -7 : -5;
            sys::cursor_draw_use_item();
        });
        EXPECT_EQ(seen.renders, 0) << k;
    }
}

}  // namespace
