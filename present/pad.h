// Controller input: reading the first game controller and mapping it to arrow keys, the
// pointer and five bindable actions. The mapping functions are pure over caller records.
#pragma once

#include <cstdint>

struct present_pad {
    float axes[6];  // left x, left y, right x, right y, left trigger, right trigger
    uint32_t buttons;
};

struct mb_pad_action {
    const char* key;
    const char* label;
    int32_t default_control;
    uint32_t mouse_bit;
    uint32_t set1;
};

constexpr int kPadControls = 13;
constexpr int kPadActions = 5;
extern const char* const mb_pad_control_keys[kPadControls];
extern const char* const mb_pad_control_names[kPadControls];
extern const uint32_t k_control_bits[kPadControls];
extern const mb_pad_action mb_pad_actions[kPadActions];

struct mb_pad_config {
    int32_t enabled;
    float stick_deadzone;
    float trigger_threshold;
    float cursor_speed;
    int32_t control[kPadActions];
};

struct mb_pad_input {
    float axes[6];
    uint32_t buttons;
    int32_t menu_open;
};

struct mb_pad_state {
    int32_t sector;
    uint32_t arrows;
    int32_t lt_on;
    int32_t rt_on;
    uint32_t actions;
    uint32_t mouse;
    int32_t stick_latched;
};

struct mb_pad_key_event {
    uint32_t code;
    uint32_t down;
};

struct mb_pad_output {
    int32_t count;
    mb_pad_key_event keys[16];
    uint32_t mouse_buttons;
    double dx;
    double dy;
};

int present_pad_read(present_pad* out);
void mb_pad_config_defaults(mb_pad_config* config);
int mb_pad_control_from_key(const char* name);
void mb_pad_update(mb_pad_state* state, const mb_pad_config* config, const mb_pad_input* input,
                   int view_width, mb_pad_output* out, double dt);
int mb_pad_menu_chord(unsigned previous, unsigned now);
void mb_pad_radial(float* out_x, float* out_y, float x, float y, float deadzone);
double mb_pad_cursor_speed(float magnitude, float scale);
