// Host input as the guest sees it: the scancode ring the main thread fills, the keyboard data
// port, and the BIOS keyboard service that takes keys when the guest has no handler of its own.
#pragma once
#include <mutex>

#include "runtime/types.h"

// Guards the scancode ring and the host half of the mouse state.
std::recursive_mutex& input_lock();
// Guards video-mode and bank switches and the screen read-out.
std::recursive_mutex& video_lock();

// Queues one key event (main thread): a set-1 scancode in bits 0-6, extended when any of bits
// 13-15 is set; a release when pressed is 0.
void dos32_key(unsigned key, int pressed);

// The last byte put on the keyboard data port.
u8 dos32_port60_last();
void dos32_set_port60(u8 value);

// The BIOS keyboard's handling of one scancode byte.
void bios_key(int code);

// The input part of the poll step: hands queued scancodes to the guest.
void dos32_input_step();

// Forgets queued input: the scancode ring and the BIOS key buffer (a state load does this).
void dos32_input_clear();
// Empties the scancode ring (a new run starts without stale keys).
void dos32_input_reset();
