/*
 * Feeds made-up gamepad readings to mb_pad_update and compares the key events, mouse buttons and
 * pointer movement it puts in the output. The fixture holds one state, one configuration and one
 * output per test, and the state carries from call to call, so many expectations depend on the
 * steps before them. Key events list changes only, while mouse_buttons shows what is down now. The
 * last test stands apart and reads a pad with no window present.
 */
#include "present/pad.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Events = std::vector<std::pair<uint32_t, uint32_t>>;

Events events(const mb_pad_output& o) {
    Events e;
    for (int i = 0; i < o.count; ++i) e.emplace_back(o.keys[i].code, o.keys[i].down);
    return e;
}

class Pad : public ::testing::Test {
   protected:
    mb_pad_state state{};
    mb_pad_config config{};
    mb_pad_output out{};
    void SetUp() override { mb_pad_config_defaults(&config); }
    Events step(float lx, float ly, uint32_t buttons = 0, int menu = 0) {
        mb_pad_input in{};
        in.axes[0] = lx;
        in.axes[1] = ly;
        in.buttons = buttons;
        in.menu_open = menu;
        // The elapsed time is 0, so these steps can produce key events but no pointer movement.
        mb_pad_update(&state, &config, &in, 320, &out, 0);
        return events(out);
    }
};

TEST_F(Pad, DefaultsAndControlNames) {
    EXPECT_EQ(config.enabled, 1);
    EXPECT_FLOAT_EQ(config.stick_deadzone, 0.24f);
    EXPECT_FLOAT_EQ(config.trigger_threshold, 0.30f);
    const int want[5] = {3, 1, 0, 10, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(config.control[i], want[i]);
    EXPECT_EQ(mb_pad_control_from_key("RS"), 12);
    EXPECT_EQ(mb_pad_control_from_key("none"), 0);
    EXPECT_EQ(mb_pad_control_from_key("Start"), 10);
    // An unknown name gives -1, which stays distinct from 0, the valid answer for "none".
    EXPECT_EQ(mb_pad_control_from_key(""), -1);
    EXPECT_EQ(mb_pad_control_from_key("rs "), -1);
    EXPECT_EQ(mb_pad_control_from_key(nullptr), -1);
}

TEST_F(Pad, RadialDeadZone) {
    float x, y;
    mb_pad_radial(&x, &y, 0, -0.24f, 0.24f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The travel beyond the dead zone is stretched to the full range: (0.62 - 0.24) / (1 - 0.24) =
    // 0.5.
    mb_pad_radial(&x, &y, 0.62f, 0, 0.24f);
    EXPECT_NEAR(x, 0.5f, 1e-6);
    mb_pad_radial(&x, &y, 1, 1, 0.24f);  // longer than 1 counts as 1
    EXPECT_NEAR(x * x + y * y, 1.0f, 1e-5);
    // A dead zone of 1 leaves no travel to stretch, so even full deflection gives 0.
    mb_pad_radial(&x, &y, 1, 0, 1.0f);
    EXPECT_EQ(x, 0);
}

TEST_F(Pad, StickHysteresis) {
    config.stick_deadzone = 0;  // feed the after-dead-zone values directly
    EXPECT_EQ(step(0, -0.6f), (Events{{0xE048, 1}}));
    // A held direction survives at 0.35 and is let go at 0.29, so a stick resting near the press
    // level does not chatter.
    EXPECT_EQ(step(0, -0.35f), Events{});
    EXPECT_EQ(step(0, -0.29f), (Events{{0xE048, 0}}));
    // Up-left at equal strength: the earlier direction (up) wins.
    EXPECT_EQ(step(-0.6f, -0.6f), (Events{{0xE048, 1}}));
    // Up 0.55 held, left rising: stays at 0.74, switches at 0.76.
    EXPECT_EQ(step(-0.74f, -0.55f), Events{});
    // The new direction has to lead clearly: 0.74 against 0.55 is a lead of 0.19 and changes
    // nothing, 0.21 switches. The old key is released before the new one is pressed.
    EXPECT_EQ(step(-0.76f, -0.55f), (Events{{0xE048, 0}, {0xE04B, 1}}));
    EXPECT_EQ(state.sector, 3);
}

TEST_F(Pad, GameMenuLatchesTheLeftStick) {
    mb_pad_input in{};
    in.axes[0] = 0.9f;  // left stick right, further than the right stick
    in.axes[2] = 0.5f;
    in.menu_open = 1;
    mb_pad_update(&state, &config, &in, 320, &out, 0.1);
    EXPECT_EQ(out.count, 0);
    double left_dx = out.dx;  // the left stick's longer vector drives the pointer
    in.axes[2] = 1.0f;
    mb_pad_update(&state, &config, &in, 320, &out, 0.1);
    EXPECT_GT(out.dx, left_dx);  // now the right stick is the longer one
    in.axes[2] = 0;
    mb_pad_update(&state, &config, &in, 320, &out, 0.1);
    EXPECT_DOUBLE_EQ(out.dx, left_dx);
    in.menu_open = 0;
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    EXPECT_EQ(out.count, 0);  // still pushed after the menu: no arrow
    // Returning to the centre ends the latch, so the next push to the right is an arrow press
    // again.
    in.axes[0] = 0;
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    in.axes[0] = 0.9f;
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    EXPECT_EQ(events(out), (Events{{0xE04D, 1}}));
}

TEST_F(Pad, TriggerThresholdsAndSharedControls) {
    config.control[0] = 7;  // LT drives the left click
    mb_pad_input in{};
    auto pull = [&](float v) {
        in.axes[4] = v;
        mb_pad_update(&state, &config, &in, 320, &out, 0);
        return out.mouse_buttons;
    };
    // The threshold itself does not press; 0.31 does. Once down, the trigger holds at 0.25 and
    // releases at 0.19, after which 0.25 is too little to press again.
    EXPECT_EQ(pull(0.30f), 0u);
    EXPECT_EQ(pull(0.31f), 1u);
    EXPECT_EQ(pull(0.25f), 1u);
    EXPECT_EQ(pull(0.19f), 0u);
    EXPECT_EQ(pull(0.25f), 0u);
    // X bound to the left click and Esc: one press sends both.
    mb_pad_config_defaults(&config);
    // control[0] is already 3 by default, so the two actions now share one button.
    config.control[3] = 3;
    in = mb_pad_input{};
    in.buttons = 0x4000;
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    EXPECT_EQ(out.mouse_buttons, 1u);
    EXPECT_EQ(events(out), (Events{{0x01, 1}}));
}

TEST_F(Pad, NullInputReleasesEverything) {
    mb_pad_input in{};
    in.buttons = 0x0001 | 0x0010 | 0x1000;  // D-pad up, Start (Esc), A (right click)
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    EXPECT_EQ(events(out), (Events{{0xE048, 1}, {0x01, 1}}));
    EXPECT_EQ(out.mouse_buttons, 2u);
    // A null input counts as a pad with nothing held, so keys that were down get their release
    // events instead of staying stuck.
    mb_pad_update(&state, &config, nullptr, 320, &out, 0);
    EXPECT_EQ(events(out), (Events{{0xE048, 0}, {0x01, 0}}));
    EXPECT_EQ(out.mouse_buttons, 0u);
    EXPECT_EQ(state.sector, 0);
}

TEST_F(Pad, PointerSpeedScalesWithViewWidth) {
    mb_pad_input in{};
    in.axes[2] = 1.0f;
    mb_pad_update(&state, &config, &in, 320, &out, 0);
    EXPECT_EQ(out.dx, 0);  // dt 0
    mb_pad_update(&state, &config, &in, 320, &out, 0.1);
    EXPECT_NEAR(out.dx, 62.5, 1e-3);  // 625 pixels per second at full deflection
    // Twice the width gives twice the speed, 1250 pixels per second, or 125 in a tenth of a
    // second. A width of 0 is treated like 320.
    mb_pad_update(&state, &config, &in, 640, &out, 0.1);
    EXPECT_NEAR(out.dx, 125.0, 1e-3);
    mb_pad_update(&state, &config, &in, 0, &out, 0.1);
    EXPECT_NEAR(out.dx, 62.5, 1e-3);
    in.axes[2] = 0.2f;  // inside the dead zone
    mb_pad_update(&state, &config, &in, 320, &out, 0.1);
    EXPECT_EQ(out.dx, 0);
    EXPECT_NEAR(mb_pad_cursor_speed(0, 1), 62.5, 1e-9);
}

TEST_F(Pad, MenuChord) {
    // The arguments are the earlier and the current buttons. The chord reports 1 only on the
    // change that completes 0x30, so holding it does not fire again, and an extra button does not
    // block it.
    EXPECT_EQ(mb_pad_menu_chord(0, 0x30), 1);
    EXPECT_EQ(mb_pad_menu_chord(0x10, 0x30), 1);
    EXPECT_EQ(mb_pad_menu_chord(0x30, 0x30), 0);
    EXPECT_EQ(mb_pad_menu_chord(0x30, 0x10), 0);
    EXPECT_EQ(mb_pad_menu_chord(0x10, 0x30 | 0x1000), 1);
}

TEST(PadRead, NoWindowReadsNothing) {
    present_pad p;
    p.buttons = 77;
    // A failed read still clears the structure, so the old 77 cannot pass for live buttons.
    EXPECT_EQ(present_pad_read(&p), 0);
    EXPECT_EQ(p.buttons, 0u);
}

}  // namespace
