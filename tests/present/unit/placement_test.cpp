/*
 * Replaces the real displays with a described list and checks how monitors are listed, how a
 * setting picks one and where the window first opens. The fixture installs k_fake through
 * mb_set_display_source, and each test fills g_displays, g_primary and g_ready before it asks
 * anything. Placement also reads the window settings in g_present, which the fixture saves and
 * restores. The final test needs no displays and covers the scale and refresh rate rules.
 */
#include <gtest/gtest.h>

#include "present/monitors.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

namespace {

// A display source the tests describe: displays with ids, bounds and names.
struct FakeDisplay {
    uint32_t id;
    int x, y, w, h;
    // Clearing either flag makes that query fail, as if the system could not answer.
    bool bounds_ok, usable_ok;
    int ux, uy, uw, uh;
    const char* name;
};
std::vector<FakeDisplay> g_displays;
uint32_t g_primary;
bool g_ready = true;

// The pointer leads into g_displays, so it is good only until the list is changed.
const FakeDisplay* find(uint32_t id) {
    for (const FakeDisplay& d : g_displays)
        if (d.id == id) return &d;
    return nullptr;
}

// Entries are matched by position: ready, count, id by index, primary id, bounds, usable area,
// name.
const mb_display_source k_fake = {
    [] { return g_ready; },
    [] { return int(g_displays.size()); },
    [](int i) { return g_displays[size_t(i)].id; },
    [] { return g_primary; },
    [](uint32_t id, int* x, int* y, int* w, int* h) {
        const FakeDisplay* d = find(id);
        if (!d || !d->bounds_ok) return false;
        *x = d->x, *y = d->y, *w = d->w, *h = d->h;
        return true;
    },
    [](uint32_t id, int* x, int* y, int* w, int* h) {
        const FakeDisplay* d = find(id);
        if (!d || !d->usable_ok) return false;
        *x = d->ux, *y = d->uy, *w = d->uw, *h = d->uh;
        return true;
    },
    [](uint32_t id) { return find(id)->name; },
};

class Displays : public ::testing::Test {
   protected:
    PresentSettings saved;
    void SetUp() override {
        saved = g_present;
        g_present = PresentSettings{};
        g_present.monitor = 1;
        g_displays.clear();
        g_primary = 0;
        g_ready = true;
        mb_set_display_source(&k_fake);
    }
    void TearDown() override {
        // The fake is taken out after each test, so later tests do not query these lists.
        mb_set_display_source(nullptr);
        g_present = saved;
    }
};

TEST_F(Displays, PrimaryListedFirstAndSelectedBySetting) {
    // Display 2 comes second in the source but first in the result, because it is the primary. Its
    // null name and the empty name of display 3 are both replaced by a made-up one.
    g_displays = {{1, 0, 0, 1280, 1024, true, true, 0, 0, 1280, 1000, "left"},
                  {2, 1280, 0, 1920, 1080, true, false, 0, 0, 0, 0, nullptr},
                  {3, 3200, 0, 800, 600, true, true, 3200, 0, 800, 600, ""}};
    g_primary = 2;
    mb_monitor_t list[16];
    ASSERT_EQ(mb_list_monitors(list, 16), 3);
    EXPECT_EQ(list[0].id, 2u);
    EXPECT_EQ(list[0].primary, 1);
    EXPECT_STREQ(list[0].name, "display 2");
    EXPECT_EQ(list[0].usable.right, 3200);  // usable falls back to the bounds
    EXPECT_EQ(list[0].usable.bottom, 1080);
    EXPECT_EQ(list[1].id, 1u);
    EXPECT_EQ(list[1].primary, 0);
    EXPECT_STREQ(list[1].name, "left");
    EXPECT_EQ(list[1].usable.bottom, 1000);
    EXPECT_STREQ(list[2].name, "display 3");
    mb_monitor_t m;
    // Settings count from 1 in the reordered list, so 2 picks id 1. Values outside the list, here
    // 4, 0 and -1, fall back to the primary.
    for (auto [setting, id] : {std::pair{1, 2u}, {2, 1u}, {3, 3u}, {4, 2u}, {0, 2u}, {-1, 2u}}) {
        ASSERT_EQ(mb_find_monitor(setting, &m), 1);
        EXPECT_EQ(m.id, id) << setting;
    }
    EXPECT_EQ(mb_list_monitors(list, 1), 1);
    EXPECT_EQ(mb_list_monitors(list, 0), 0);
}

TEST_F(Displays, UnreadableBoundsAndNoPrimary) {
    g_displays = {{5, 0, 0, 100, 100, false, true, 0, 0, 0, 0, "gone"},
                  {6, 0, 0, 640, 480, true, true, 0, 0, 640, 480, "kept"}};
    g_primary = 0;
    mb_monitor_t list[4];
    // A display without readable bounds is left out altogether, and with no primary known none is
    // marked as such.
    ASSERT_EQ(mb_list_monitors(list, 4), 1);
    EXPECT_EQ(list[0].id, 6u);
    EXPECT_EQ(list[0].primary, 0);
    g_ready = false;
    EXPECT_EQ(mb_list_monitors(list, 4), 0);
    mb_monitor_t m{};
    m.id = 77;
    EXPECT_EQ(mb_find_monitor(1, &m), 0);
    // A failed search leaves the caller's structure untouched.
    EXPECT_EQ(m.id, 77u);
}

struct Place {
    int x, y, w, h;
};
Place place() {
    Place p;
    present_detail::place_initial(&p.x, &p.y, &p.w, &p.h);
    return p;
}

TEST_F(Displays, InitialPlacement) {
    g_ready = false;  // no monitor known
    Place p = place();
    EXPECT_EQ(p.w, 1088);
    EXPECT_EQ(p.h, 816);
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, 72);

    g_ready = true;
    g_displays = {{1, 0, 0, 1920, 1080, true, true, 0, 0, 1920, 1040, "main"}};
    g_primary = 1;
    p = place();
    // The height is 85 percent of the usable 1040, which is 884, and the width follows at 4:3 as
    // 1178. Centring gives (1920 - 1178) / 2 = 371 and (1040 - 884) / 2 = 78.
    EXPECT_EQ(p.w, 1178);
    EXPECT_EQ(p.h, 884);
    EXPECT_EQ(p.x, 371);
    EXPECT_EQ(p.y, 78);

    // A requested size wins over the remembered place and shrinks with its aspect.
    g_present.window_width = 3840;
    g_present.window_height = 2160;
    g_present.place_x = 10, g_present.place_y = 10;
    g_present.place_width = 800, g_present.place_height = 600;
    p = place();
    // The height is limited to 1040, and 1040 * 16 / 9 rounds to 1849. The leftover 71 pixels of
    // width put x at 35.
    EXPECT_EQ(p.w, 1849);
    EXPECT_EQ(p.h, 1040);
    EXPECT_EQ(p.x, 35);
    EXPECT_EQ(p.y, 0);

    g_present.window_width = g_present.window_height = 0;
    p = place();  // the remembered place as it is
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.w, 800);

    g_present.place_x = -900, g_present.place_width = 1000, g_present.place_height = 700;
    p = place();  // overlap only 100 pixels wide: ignored
    EXPECT_EQ(p.w, 1178);
    g_present.place_x = -840;  // overlap 160 x 700: used, partly off the screen
    p = place();
    EXPECT_EQ(p.x, -840);
    EXPECT_EQ(p.w, 1000);
    // Fully on the screen, yet 159 is one pixel short of the overlap that was enough above, so the
    // default placement returns.
    g_present.place_x = 0, g_present.place_width = 159;
    p = place();
    EXPECT_EQ(p.w, 1178);
}

TEST(DisplayQueries, ScaleAndRefreshRules) {
    EXPECT_EQ(present_dpi_for_scale(1.5), 144);
    EXPECT_EQ(present_dpi_for_scale(0), 96);
    EXPECT_EQ(present_dpi(), 96);  // no window
    // Rates are rounded to whole numbers, and a rate of 1 is reported as 0, just like an unknown
    // one.
    EXPECT_EQ(present_refresh_for_rate(59.94), 60);
    EXPECT_EQ(present_refresh_for_rate(0), 0);
    EXPECT_EQ(present_refresh_for_rate(1.0), 0);
    EXPECT_EQ(present_refresh_rate(), 0);
}

}  // namespace
