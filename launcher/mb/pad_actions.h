// The gamepad's remappable actions and the controls they can be bound to, as the Controls
// page shows and stores them.
#pragma once

namespace mb {

struct PadControl {
    const char* key;
    const char* name;
};
inline constexpr PadControl kPadControls[13] = {
    {"none", "Not bound"},
    {"a", "A"},
    {"b", "B"},
    {"x", "X"},
    {"y", "Y"},
    {"lb", "LB"},
    {"rb", "RB"},
    {"lt", "LT"},
    {"rt", "RT"},
    {"back", "View (Back)"},
    {"start", "Menu (Start)"},
    {"ls", "Left stick click"},
    {"rs", "Right stick click"},
};

struct PadAction {
    const char* setting;
    const char* label;
    int default_control;
};
inline constexpr PadAction kPadActions[5] = {
    {"pad_left_click", "Left mouse button", 3},        {"pad_right_click", "Right mouse button", 1},
    {"pad_skip", "Space (skip speech and movies)", 0}, {"pad_escape", "Esc (game menu)", 10},
    {"pad_enter", "Enter (pause speech)", 0},
};

// The control index of a setting word, compared without regard to case; -1 for none.
int PadControlFromKey(const char* word);

}  // namespace mb
