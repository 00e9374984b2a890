// Keyboard translation (SDL scancode to PC set-1 code and Windows virtual key), the
// window's key policy, hotkey labels and the held-key table every game key passes.
#pragma once

struct mb_hotkey {
    int action;
    int vk;
    int alt;
    int press_only;
    const char* label;
};

constexpr int kHotkeyCount = 9;
extern const mb_hotkey k_hotkeys[kHotkeyCount];

int mb_sdl_set1(unsigned scancode);
int mb_sdl_vk(unsigned scancode);
int mb_key_policy(int message, unsigned vk, int repeat, int alt);
int mb_key_passes_menu(int result);
int mb_key_is_synthetic(unsigned vk, int code);
int mb_hotkey_label(int action, char* buf, int size);

// Marks the code held (or released) and hands it to the host's key callback.
void present_key(unsigned code, int pressed);
// Releases every key the game holds, one-byte codes first, then the extended ones.
void present_release_held();
// Whether the game currently holds the key (test and diagnostics view of the table).
int present_key_held(unsigned code);
