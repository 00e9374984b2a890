/*
 * Drives the settings menu through its key and click entry points and checks the selection, the
 * stored values and the returned code. A result of 0 means nothing to act on, even if the
 * selection moved, while SM_CHANGED and SM_CLOSED report an altered value or a closed menu. The
 * fixture starts with an open menu on row 0 and all values zero. Rows 0 to 25 hold settings and
 * row 26 closes the menu.
 */
#include "assists/overlay/settings_menu.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SettingsMenu : testing::Test {
    sm_menu_t menu{1, 0};
    sm_values_t v{};
};

TEST_F(SettingsMenu, OpeningKeepsAValidSelectionOnly) {
    // Selection 40 is past the last row, 26, so opening resets it to 0; the later case shows that
    // 26 itself is kept.
    sm_menu_t m{0, 40};
    sm_open(&m);
    EXPECT_EQ(m.open, 1u);
    EXPECT_EQ(m.selected, 0u);
    m = {0, 26};
    sm_open(&m);
    EXPECT_EQ(m.selected, 26u);
    sm_close(&m);
    EXPECT_EQ(m.open, 0u);
}

TEST_F(SettingsMenu, SelectionWrapsOverTheTwentySevenRows) {
    EXPECT_EQ(sm_key(&menu, &v, 38, 1, 0), 0);
    EXPECT_EQ(menu.selected, 26u);
    EXPECT_EQ(sm_key(&menu, &v, 40, 1, 1), 0);  // arrows act on repeats too
    EXPECT_EQ(menu.selected, 0u);
}

TEST_F(SettingsMenu, StepsWrapPerKindOfRow) {
    // Each entry names its field by member pointer, so one loop can check which field a row edits.
    // Wrapping shows in the numbers: Left from 0 gives 2 on a three-way filter, and Right from 7
    // gives 0 on the eight resolutions.
    struct Row {
        int row;
        int32_t sm_values_t::*field;
        int32_t from;
        unsigned key;
        int32_t to;
    } rows[] = {
        {5, &sm_values_t::filter, 0, 37, 2},              // Nearest, Left: Sharp
        {4, &sm_values_t::render_resolution, 7, 39, 0},   // 3840x2160, Right: 640x480
        {24, &sm_values_t::damage_multiplier, 0, 37, 5},  // 1x, Left: 100x
        {3, &sm_values_t::renderer, 0, 37, 1},            // both directions flip
        {3, &sm_values_t::renderer, 1, 39, 0},
        {0, &sm_values_t::borderless, 1, 37, 0},          // switches flip
        {20, &sm_values_t::show_enemy_health, 0, 39, 1},  // rows 20..25 by name
        {21, &sm_values_t::infinite_health, 0, 13, 1},
        {22, &sm_values_t::unlock_all_doors, 0, 39, 1},
        {23, &sm_values_t::unarmed_damage, 0, 39, 1},
        {25, &sm_values_t::no_clip, 0, 39, 1},
        {19, &sm_values_t::objective_text, 2, 39, 3},  // only the lowest bit flips
    };
    for (const Row& r : rows) {
        sm_values_t values{};
        values.*r.field = r.from;
        menu.selected = static_cast<uint32_t>(r.row);
        EXPECT_EQ(sm_key(&menu, &values, r.key, 1, 0), SM_CHANGED) << r.row;
        EXPECT_EQ(values.*r.field, r.to) << r.row;
        // Every value began at zero, so once the row's own field is cleared the whole struct must
        // be zero again. That catches a row wired to a second field.
        sm_values_t others = values;
        others.*r.field = 0;
        const sm_values_t zero{};
        EXPECT_EQ(std::memcmp(&others, &zero, sizeof others), 0)
            << "row " << r.row << " changed another field";
    }
}

TEST_F(SettingsMenu, CloseRowEscapeAndF10) {
    menu.selected = 26;
    EXPECT_EQ(sm_key(&menu, &v, 37, 1, 0), 0);
    EXPECT_EQ(sm_key(&menu, &v, 39, 1, 0), 0);
    EXPECT_EQ(sm_key(&menu, &v, 13, 1, 1), 0);  // a held Enter does nothing
    EXPECT_EQ(menu.open, 1u);
    EXPECT_EQ(sm_key(&menu, &v, 13, 1, 0), SM_CLOSED);
    EXPECT_EQ(menu.open, 0u);
    // The last entry is Escape with an extra bit above the low byte, and it must act like plain
    // Escape.
    for (unsigned key : {27u, 121u, 0x100u | 27u}) {
        menu.open = 1;
        // A repeated key must not close the menu; only a fresh press does.
        EXPECT_EQ(sm_key(&menu, &v, key, 1, 1), 0);
        EXPECT_EQ(sm_key(&menu, &v, key, 1, 0), SM_CLOSED) << key;
        EXPECT_EQ(menu.open, 0u);
    }
}

TEST_F(SettingsMenu, ReleasesAndAClosedMenuDoNothing) {
    EXPECT_EQ(sm_key(&menu, &v, 39, 0, 0), 0);
    menu.open = 0;
    EXPECT_EQ(sm_key(&menu, &v, 39, 1, 0), 0);
    EXPECT_EQ(sm_click(&menu, &v, 0), 0);
    EXPECT_EQ(v.borderless, 0);
}

TEST_F(SettingsMenu, ClicksSelectAndStepOrClose) {
    EXPECT_EQ(sm_click(&menu, &v, 12), SM_CHANGED);
    EXPECT_EQ(menu.selected, 12u);
    EXPECT_EQ(v.skip_dialogue, 1);
    // Rows 27 and -1 lie just outside 0 to 26, so the click is ignored and the selection stays on
    // 12.
    EXPECT_EQ(sm_click(&menu, &v, 27), 0);
    EXPECT_EQ(sm_click(&menu, &v, -1), 0);
    EXPECT_EQ(menu.selected, 12u);
    EXPECT_EQ(sm_click(&menu, &v, 26), SM_CLOSED);
    EXPECT_EQ(menu.open, 0u);
}

}  // namespace
