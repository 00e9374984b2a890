// The BIOS keyboard buffer: 64 key words (scancode in the high byte, character code in the low
// byte), empty when the indices are equal, full when one more write would make them equal. The
// BIOS keyboard fills it; INT 16h and the DOS console input functions take keys from it.
#pragma once
#include "runtime/types.h"

constexpr u32 kKbBufSize = 64;
extern u16 kbbuf[kKbBufSize];
extern u32 kb_r, kb_w;

inline bool bios_kbd_has_key() {
    return kb_r != kb_w;
}
// Appends a key word; false (key dropped) when the buffer is full.
bool bios_kbd_put(u16 key);
// Removes and returns the oldest key word (0 when empty).
u16 bios_kbd_take();
// Empties the buffer.
void bios_kbd_clear();
