// The game's keyboard driver: the interrupt 9 handler that keeps every key's state, translates
// presses into character codes and queues them in a 32-slot ring, the readers of that ring, the
// keyboard lights, and the minimal alternative hook that only records key states.
#pragma once
#include "runtime/types.h"

namespace gfx {

void kbd_init();
void kbd_restore();
i32 kbd_key_available();
i32 kbd_get_key();
i32 kbd_shift_down();
i32 kbd_held_direction();
void kbd_leds_update();
i32 kbd_send_data(u8 byte);
i32 kbd_send_command(u8 byte);
i32 kbd_ring_has_room(i32 n);
void kbd_hook_install();
void kbd_hook_remove();

// Interrupt 9 handlers, in the parameterless form.
void kbd_isr();
void kbd_hook_handler();

// Driver state the rest of the game and the tests read.
u8 kbd_flags();
u16 kbd_led_request();
u16 kbd_quit_request();
u8 hook_key_state(u32 scan);

constexpr u32 kKbdIsrVa = 0x4A653A;

}  // namespace gfx
