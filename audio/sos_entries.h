// The sound library's digital entries that stay library code: start, stop and continue a
// sample on the library's records. The start entry is bound to the host's start hook.
#pragma once
#include "runtime/types.h"

i32 sosDIGIStartSample(u32 driver, u32 edx, u32 start, u32 start_sel);
u32 sos_digi_stop_sample_entry(u32 driver, u32 handle);
u32 sos_digi_continue_sample_entry(u32 driver, u32 handle, u32 start, u32 start_sel);
// The unhooked translation of the start entry (what the start hook runs).
void sosDIGIStartSample_lifted();
