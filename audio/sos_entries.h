// The sound library's digital entries that stay library code: start, stop and continue a
// sample on the library's records. The start entry is bound to the host's start hook.
#pragma once
#include "runtime/types.h"

i32 sosDIGIStartSample(u32 driver, u32 edx, u32 start, u32 start_sel);
u32 sos_digi_stop_sample_entry(u32 driver, u32 handle);
u32 sos_digi_continue_sample_entry(u32 driver, u32 handle, u32 start, u32 start_sel);
// 1 when the handle's sample record is not active (its sample has ended or was stopped), 0
// while it is, 10 for a handle of 32 or more.
u32 sos_digi_sample_done_entry(u32 driver, u32 handle);
// The unhooked translation of the start entry (what the start hook runs).
void sosDIGIStartSample_lifted();
