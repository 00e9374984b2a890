// Host input on its way to the guest: the scancode ring the main thread fills, the keyboard data
// port, and the input part of the poll step that hands keys and pointer data to the guest.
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

// The keyboard data port byte: the last scancode handed to the guest.
u8 dos32_port60_last();
void dos32_set_port60(u8 value);
// True while the scancode ring holds codes the guest has not taken yet (keyboard status port;
// read without the lock, so the answer may be one code stale).
bool dos32_scancodes_waiting();

// The input part of the poll step: up to 64 queued scancodes to the guest's keyboard handler
// or the BIOS keyboard, then the pointer data to the mouse driver.
void dos32_input_step();

// Forgets queued input: the scancode ring, the BIOS key buffer and the mouse driver's pending
// events and host data (a state load does this).
void dos32_input_clear();
// A new run starts with the input cleared and port 60h at 0.
void dos32_input_reset();
