// The hand-over of a starting speech sample to the speech track, and the service of a slot
// whose line the track plays.
#pragma once
#include "runtime/types.h"

void hand_over_speech(u32 slot, u32 record, u16 flags);
void service_speech(u32 slot, u32 record, u16 flags);
// Ends a slot's host line as interrupted (a stop, a restart, uninit, shutdown).
void interrupt_speech(u32 slot);
