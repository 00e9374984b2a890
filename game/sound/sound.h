// Speech, digital sound and music as far as the start-up and the exit rely on them. Until the
// sound modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace sound {

// Routines of the sound modules without a guest address of their own, until those modules
// assign them.
constexpr u32 kDigitalAudioShutdownVa = 0x7E930000;
constexpr u32 kSShutdownVa = 0x4703EF;

void sfx_init();
void s_shutdown();
i32 digital_audio_startup(u32 data_folder, u32 config_name, u32 voices_path);
void digital_audio_shutdown();
void sfx_bound_reset();
void background_sound_schedule();
void speech_set_levels(i16 left, i16 right);
// Kind of the first creature a search from the party's cell meets, -1 when none.
i16 creature_search_near_party();
// The digital-sound module's file calls with a retry prompt; until the module lands they
// are the plain library calls.
u32 file_open_retry(u32 name, u32 mode);
u32 file_read_retry(u32 buffer, u32 size, u32 count, u32 stream);
u32 file_write_retry(u32 buffer, u32 size, u32 count, u32 stream);

}  // namespace sound
