/*
 * Turns SDL scancodes into set-1 codes and Windows virtual keys, decides which keys are window
 * hotkeys, and remembers what the game holds down. A scancode is looked up once per result: the
 * virtual key feeds the hotkey policy, and the set-1 code goes to the game through present_key.
 * That function records the key in a shared table before calling the host, and
 * present_release_held later walks the table to send the outstanding releases. One hotkey list
 * serves both the policy and the label text, so the two cannot disagree.
 */
#include "present/keys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "present/present_types.h"

namespace {

// A plain key has a one-byte set-1 code and an extended key has 0xE0 in the high byte. Zero means
// no code; Pause has a virtual key but no set-1 code.
struct KeyRow {
    uint16_t set1;
    uint8_t vk;
};

// Scancodes 0 to 101 (USB HID usage numbers).
const KeyRow k_dense[102] = {
    {0, 0},         {0, 0},         {0, 0},         {0, 0},
    {0x1E, 0x41},   {0x30, 0x42},   {0x2E, 0x43},   {0x20, 0x44},    // A-D
    {0x12, 0x45},   {0x21, 0x46},   {0x22, 0x47},   {0x23, 0x48},    // E-H
    {0x17, 0x49},   {0x24, 0x4A},   {0x25, 0x4B},   {0x26, 0x4C},    // I-L
    {0x32, 0x4D},   {0x31, 0x4E},   {0x18, 0x4F},   {0x19, 0x50},    // M-P
    {0x10, 0x51},   {0x13, 0x52},   {0x1F, 0x53},   {0x14, 0x54},    // Q-T
    {0x16, 0x55},   {0x2F, 0x56},   {0x11, 0x57},   {0x2D, 0x58},    // U-X
    {0x15, 0x59},   {0x2C, 0x5A},                                    // Y Z
    {0x02, 0x31},   {0x03, 0x32},   {0x04, 0x33},   {0x05, 0x34},    // 1-4
    {0x06, 0x35},   {0x07, 0x36},   {0x08, 0x37},   {0x09, 0x38},    // 5-8
    {0x0A, 0x39},   {0x0B, 0x30},                                    // 9 0
    {0x1C, 0x0D},   {0x01, 0x1B},   {0x0E, 0x08},   {0x0F, 0x09},    // Return Esc Bksp Tab
    {0x39, 0x20},   {0x0C, 0xBD},   {0x0D, 0xBB},   {0x1A, 0xDB},    // Space - = [
    {0x1B, 0xDD},   {0x2B, 0xDC},   {0x2B, 0xDC},   {0x27, 0xBA},    // ] \ #  ;
    {0x28, 0xDE},   {0x29, 0xC0},   {0x33, 0xBC},   {0x34, 0xBE},    // ' ` , .
    {0x35, 0xBF},   {0x3A, 0x14},                                    // / Caps
    {0x3B, 0x70},   {0x3C, 0x71},   {0x3D, 0x72},   {0x3E, 0x73},    // F1-F4
    {0x3F, 0x74},   {0x40, 0x75},   {0x41, 0x76},   {0x42, 0x77},    // F5-F8
    {0x43, 0x78},   {0x44, 0x79},   {0x57, 0x7A},   {0x58, 0x7B},    // F9-F12
    {0xE037, 0x2C}, {0x46, 0x91},   {0, 0x13},                       // PrtSc ScrLk Pause
    {0xE052, 0x2D}, {0xE047, 0x24}, {0xE049, 0x21}, {0xE053, 0x2E},  // Ins Home PgUp Del
    {0xE04F, 0x23}, {0xE051, 0x22},                                  // End PgDn
    {0xE04D, 0x27}, {0xE04B, 0x25}, {0xE050, 0x28}, {0xE048, 0x26},  // Right Left Down Up
    {0x45, 0x90},   {0xE035, 0x6F}, {0x37, 0x6A},   {0x4A, 0x6D},    // NumLk KP/ KP* KP-
    {0x4E, 0x6B},   {0xE01C, 0x0D},                                  // KP+ KPEnter
    {0x4F, 0x61},   {0x50, 0x62},   {0x51, 0x63},   {0x4B, 0x64},    // KP1-KP4
    {0x4C, 0x65},   {0x4D, 0x66},   {0x47, 0x67},   {0x48, 0x68},    // KP5-KP8
    {0x49, 0x69},   {0x52, 0x60},   {0x53, 0x6E},                    // KP9 KP0 KP.
    {0x56, 0xE2},   {0, 0},                                          // NonUS\ App
};

// Scancodes 224 to 230: the modifiers.
const KeyRow k_mods[7] = {
    {0x1D, 0x11}, {0x2A, 0x10}, {0x38, 0x12}, {0, 0}, {0xE01D, 0x11}, {0x36, 0x10}, {0xE038, 0x12},
};

// Scancodes outside both tables give an empty row. 226 reads k_mods[2], which is {0x38, 0x12}, the
// left Alt.
KeyRow row_of(unsigned sc) {
    if (sc < 102) return k_dense[sc];
    if (sc >= 224 && sc <= 230) return k_mods[sc - 224];
    return {0, 0};
}

uint8_t s_held[512];

// Plain codes use the lower 256 slots and extended ones the upper 256, so both Ctrl keys can be
// held independently: 0x1D maps to 29 and 0xE01D to 285.
unsigned held_index(unsigned code) {
    return code < 0x100 ? code : 256 + (code & 0xFF);
}

}  // namespace

// Fields are action, virtual key, Alt needed, press-only and label. An entry without the Alt flag
// matches with or without Alt. Order counts: the policy takes the first match, and labels are
// joined in this order.
const mb_hotkey k_hotkeys[kHotkeyCount] = {
    {9, 0x70, 0, 1, "F1"},  {3, 0x7A, 0, 1, "F11"}, {3, 0x0D, 1, 1, "Alt+Enter"},
    {4, 0x79, 0, 1, "F10"}, {5, 0x75, 0, 1, "F6"},  {8, 0x77, 1, 1, "Alt+F8"},
    {6, 0x78, 0, 1, "F9"},  {7, 0x7B, 0, 1, "F12"}, {2, 0x73, 1, 0, "Alt+F4"},
};

int mb_sdl_set1(unsigned scancode) {
    return row_of(scancode).set1;
}
int mb_sdl_vk(unsigned scancode) {
    return row_of(scancode).vk;
}

// Returns 0 for a key that is no hotkey, 1 for one to swallow without acting, and otherwise the
// action number.
int mb_key_policy(int message, unsigned vk, int repeat, int alt) {
    // Clearing bits 0 and 2 accepts 0x100, 0x101, 0x104 and 0x105, the Windows key and system key
    // messages, down and up.
    if ((message & ~5) != 0x100) return 0;
    for (const mb_hotkey& h : k_hotkeys) {
        if (unsigned(h.vk) != vk || (h.alt && !alt)) continue;
        bool up = message == 0x101 || message == 0x105;
        // Holding F11 therefore toggles once: its repeats and its release return 1.
        if (h.press_only && (up || repeat)) return 1;
        return h.action;
    }
    return 0;
}

// Close, full screen and the F6 action keep working while the overlay is open.
int mb_key_passes_menu(int result) {
    return result == 2 || result == 3 || result == 5;
}

int mb_key_is_synthetic(unsigned vk, int code) {
    return (vk >= 0xC3 && vk <= 0xDA) || code == 0;
}

// Joins the labels of an action and returns the text length. Action 3 gives "F11, Alt+Enter"; with
// a size of 10 only "F11" fits, and the result is 3.
int mb_hotkey_label(int action, char* buf, int size) {
    if (size < 1) return 0;
    buf[0] = 0;
    int len = 0;
    bool first = true;
    for (const mb_hotkey& h : k_hotkeys) {
        if (h.action != action) continue;
        int room = size - len;
        int n = std::snprintf(buf + len, size_t(room), first ? "%s" : ", %s", h.label);
        // snprintf returns the length it needed, so a value equal to the room means the terminator
        // pushed out the last character.
        if (n >= room) {
            // Cut back to what fitted completely before this label.
            buf[len] = 0;
            return len;
        }
        len += n;
        first = false;
    }
    return len;
}

void present_key(unsigned code, int pressed) {
    s_held[held_index(code)] = uint8_t(pressed);
    if (present_title.GameKey) present_title.GameKey(int(code), pressed);
}

void present_release_held() {
    for (unsigned i = 0; i < 512; ++i) {
        if (!s_held[i]) continue;
        // Cleared before the callback, so a query from inside it already sees the key as released.
        s_held[i] = 0;
        // Reverses held_index: slot 285 becomes 0xE01D again.
        unsigned code = i < 256 ? i : 0xE000 + (i & 0xFF);
        if (present_title.GameKey) present_title.GameKey(int(code), 0);
    }
}

int present_key_held(unsigned code) {
    return s_held[held_index(code) & 511] != 0;
}
