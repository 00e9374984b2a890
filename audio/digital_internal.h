// What the speech hand-over shares with the digital service: the slots and the guest callback.
#pragma once
#include "audio/digital_slots.h"

HostDigitalSlot& sos_slot_ref(u32 n);
// Calls the record's completion callback with an action (0 next block, 1 loop, 2 done).
void sos_callback(u32 record, u32 action);
// The presenter's frame count through the counter the session host gave (0 without one).
long long sos_frames_presented();
