// The BIOS keyboard: its shift state, its 64-entry key buffer of scancode x 256 + ASCII words,
// and the INT 16h service. The DOS console input functions read the same buffer.
#pragma once
#include "runtime/types.h"

constexpr u32 kBiosKeyBufferSize = 64;
constexpr u32 kShiftFlagsAddress = 0x417;

// Bit 0 right Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt.
extern u8 shift_flags;

// The BIOS keyboard's handling of one scancode byte (bit 7 = release).
void bios_key(int code);

// The key buffer: at most 63 keys, oldest first.
bool bios_kb_empty();
// The oldest key word, left in the buffer (0 when empty).
u16 bios_kb_peek();
// The oldest key word, removed from the buffer (0 when empty).
u16 bios_kb_pop();
// Empties the buffer.
void bios_kb_reset();
