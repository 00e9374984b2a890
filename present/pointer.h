// The game pointer: host mouse positions followed at the game's own sensitivity, and the
// controller's relative moves and click buttons.
#pragma once

struct mb_pointer_state {
    int known;
    int tracking;
    double last_x;
    double last_y;
    double x;
    double y;
};

void mb_pointer_follow(mb_pointer_state* state, int percent, int width, int height, double x,
                       double y);
void mb_pointer_untrack(mb_pointer_state* state);
void mb_pointer_put(mb_pointer_state* state, double x, double y);
void mb_pointer_reset(mb_pointer_state* state);

void present_pad_pointer(double dx, double dy);
void present_pad_buttons(unsigned mask);
