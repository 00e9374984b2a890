/*
 * Checks how the map opens, closes, moves and zooms against a hand-filled 10 by 10 view. The
 * fixture opens the map before each test, then each wp_map_pad call feeds in one button mask and
 * returns what changed. The calls in a test form a sequence, so later expectations depend on the
 * map state earlier ones left.
 */
#include "assists/aids/full_map.h"

#include <gtest/gtest.h>

#include "assists/aids/navigation_view.h"

namespace {

struct FullMap : testing::Test {
    NavigationView view{};
    // The zoom starts at 2, so the tests can tell that opening sets the open flag and the centre
    // but leaves the zoom as it was.
    wp_map_t map{0, 2, 0, 0};
    void SetUp() override {
        view.valid = 1;
        view.level = 3;
        view.x = 4;
        view.y = 9;
        view.width = 10;
        view.height = 10;
        wp_map_open(&map, &view);
    }
};

TEST_F(FullMap, OpensOnThePartysCellAndKeepsTheZoom) {
    EXPECT_EQ(map.open, 1);
    EXPECT_EQ(map.zoom, 2);
    EXPECT_FLOAT_EQ(map.centre_x, 4.5f);
    EXPECT_FLOAT_EQ(map.centre_y, 9.5f);
    wp_map_close(&map);
    EXPECT_EQ(map.open, 0);
}

TEST_F(FullMap, ControllerButtons) {
    EXPECT_EQ(wp_map_pad(&map, &view, 0), WP_MAP_NOTHING);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x8), WP_MAP_MOVED);  // right
    EXPECT_FLOAT_EQ(map.centre_x, 5.5f);
    // From 9.5 a whole-cell step would give 10.5, beyond the height of 10.
    EXPECT_EQ(wp_map_pad(&map, &view, 0x2), WP_MAP_NOTHING);  // down would leave the grid
    EXPECT_FLOAT_EQ(map.centre_y, 9.5f);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x4 | 0x8), WP_MAP_NOTHING);  // left and right cancel
    EXPECT_EQ(wp_map_pad(&map, &view, 0x8000), WP_MAP_MOVED);       // Y: back on the party
    EXPECT_FLOAT_EQ(map.centre_x, 4.5f);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x200), WP_MAP_ZOOMED);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x200), WP_MAP_NOTHING);  // at step 3
    EXPECT_EQ(map.zoom, 3);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x100), WP_MAP_ZOOMED);
    EXPECT_EQ(map.zoom, 2);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x2000 | 0x8), WP_MAP_CLOSED);  // B wins
    EXPECT_EQ(map.open, 0);
    EXPECT_EQ(wp_map_pad(&map, &view, 0x8), WP_MAP_NOTHING);  // closed
}

TEST_F(FullMap, BackClosesAndAnInvalidViewDoesNothing) {
    EXPECT_EQ(wp_map_pad(&map, nullptr, 0x20), WP_MAP_NOTHING);
    view.valid = 0;
    EXPECT_EQ(wp_map_pad(&map, &view, 0x20), WP_MAP_NOTHING);
    view.valid = 1;
    EXPECT_EQ(wp_map_pad(&map, &view, 0x20), WP_MAP_CLOSED);
}

}  // namespace
